// The edition's web page in the middle of the main window: no frame, no
// context menu, the page's alert and confirm boxes captioned with the
// edition's display name, `window.external` an object without members, no
// reading of other origins' data, no local files, and pages that open a new
// window open it in the user's own browser.
#pragma once

#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <string>

class QWebEngineProfile;

class CWebPage : public QWebEnginePage {
  Q_OBJECT
 public:
  CWebPage(QWebEngineProfile* profile, QObject* parent);

  void SetCaption(const QString& caption) { caption_ = caption; }
  const QString& Caption() const { return caption_; }
  // Replaces the message boxes (tests): gets caption and text, returns OK.
  using BoxHook = std::function<bool(const QString& caption, const QString& text, bool confirm)>;
  void SetBoxHook(BoxHook hook) { boxHook_ = std::move(hook); }
  // Replaces opening the user's browser (tests).
  void SetExternalOpener(std::function<void(const QUrl&)> opener) { opener_ = std::move(opener); }

 protected:
  void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
  bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  bool Box(const QString& text, bool confirm);
  void OpenExternally(const QUrl& url);

  QString caption_ = QStringLiteral("VELK HTMLVIEW");
  BoxHook boxHook_;
  std::function<void(const QUrl&)> opener_;
};

class CWebView : public QWebEngineView {
  Q_OBJECT
 public:
  CWebView(QWidget* parent, int id);
  ~CWebView() override;

  int Id() const { return id_; }
  CWebPage* Page() const { return page_; }
  // The caption of the page's boxes (the edition's display name).
  void InitialUpdate(const std::string& displayName);
  void Navigate(const std::string& url);

 private:
  int id_;
  QWebEngineProfile* profile_;
  CWebPage* page_;
};
