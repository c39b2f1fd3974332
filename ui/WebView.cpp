/*
 * Hosts a page in a view with a fresh off-the-record profile, locked-down settings and an injected
 * script that replaces `window.external`. The page's alert and confirm boxes go through Box, which
 * a hook can replace. Requests for new windows get a throwaway ExternalWindowPage; it passes the
 * first address to OpenExternally and never loads anything. Callers set the caption through
 * InitialUpdate, then load addresses with Navigate.
 */
#include "ui/WebView.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace {

// `window.external` becomes an empty object before any script of the page
// runs.
constexpr const char* kExternalScript =
    "Object.defineProperty(window, 'external', {value: Object.freeze(Object.create(null)),"
    " writable: false, configurable: false});";

// A page that only learns the address of a window the page asked for and
// hands it to the user's browser.
class ExternalWindowPage : public QWebEnginePage {
 public:
  ExternalWindowPage(QWebEngineProfile* profile, QObject* parent,
                     std::function<void(const QUrl&)> open)
      : QWebEnginePage(profile, parent), open_(std::move(open)) {}

 protected:
  // The first request is the address the new window was opened for; done_ keeps later requests
  // from opening it twice before the page is deleted.
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    if (!done_) {
      done_ = true;
      open_(url);
      deleteLater();
    }
    // Refusing every request means the new window never shows any content.
    return false;
  }

 private:
  std::function<void(const QUrl&)> open_;
  bool done_ = false;
};

}  // namespace

CWebPage::CWebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
  QWebEngineSettings* s = settings();
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  s->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
  // Window opening stays on so that createWindow is reached and the address can be sent out.
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  QWebEngineScript external;
  external.setName(QStringLiteral("auro-external"));
  external.setSourceCode(QString::fromLatin1(kExternalScript));
  // Running at document creation, on every frame, puts the frozen object in place before the
  // page's own scripts. Because the property is neither writable nor configurable, scripts cannot
  // redefine it.
  external.setInjectionPoint(QWebEngineScript::DocumentCreation);
  external.setWorldId(QWebEngineScript::MainWorld);
  external.setRunsOnSubFrames(true);
  scripts().insert(external);
}

bool CWebPage::Box(const QString& text, bool confirm) {
  // A set hook answers instead of any dialog, with the current caption.
  if (boxHook_) return boxHook_(caption_, text, confirm);
  // The box is modal over the view that shows this page.
  QWidget* owner = QWebEngineView::forPage(this);
  const auto buttons = confirm ? (QMessageBox::Ok | QMessageBox::Cancel) : QMessageBox::Ok;
  QMessageBox box(confirm ? QMessageBox::Question : QMessageBox::Information, caption_, text,
                  buttons, owner);
  // Only the OK button counts as yes; Cancel, Escape or closing the box gives false.
  return box.exec() == QMessageBox::Ok;
}

void CWebPage::javaScriptAlert(const QUrl&, const QString& msg) { Box(msg, false); }

bool CWebPage::javaScriptConfirm(const QUrl&, const QString& msg) { return Box(msg, true); }

bool CWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // The page never reaches the machine's files.
  if (url.isLocalFile() || url.scheme() == QLatin1String("file")) return false;
  return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void CWebPage::OpenExternally(const QUrl& url) {
  if (opener_) {
    opener_(url);
  } else if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
    QDesktopServices::openUrl(url);
  }
}

QWebEnginePage* CWebPage::createWindow(WebWindowType) {
  // The page is a child of this page, and it deletes itself after the first request.
  return new ExternalWindowPage(profile(), this, [this](const QUrl& url) { OpenExternally(url); });
}

CWebView::CWebView(QWidget* parent, int id) : QWebEngineView(parent), id_(id) {
  // An off-the-record profile: the page keeps no cookies or cache on disk.
  profile_ = new QWebEngineProfile(this);
  page_ = new CWebPage(profile_, this);
  setPage(page_);
  setContextMenuPolicy(Qt::NoContextMenu);
}

CWebView::~CWebView() {
  // The page goes before its profile.
  setPage(nullptr);
  // The profile is a child of the view, so QObject's child cleanup deletes it only after this
  // body.
  delete page_;
}

void CWebView::InitialUpdate(const std::string& displayName) {
  page_->SetCaption(QString::fromStdString(displayName));
}

void CWebView::Navigate(const std::string& url) {
  page_->load(QUrl(QString::fromStdString(url)));
}
