/*
 * Implements the main window. The constructor makes the Qt message queue, whose handler passes
 * every message to the flow. Create builds the pictures, buttons, status bar, status machine, game
 * list fetch, flow and tray in that order; InitDialog must come after it because it calls flow_.
 * The web view is made only after the first paint, and NavigateTo and OnWebViewReady hold requests
 * until then. A close that the flow has not approved is turned into WM_MAIN_EXIT.
 */
#include "ui/VarnelDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWindow>

#include "app/EditionProfile.h"
#include "app/UiServices.h"
#include "engine/facade/P2SPFacade.h"
#include "workflow/GameListFetch.h"
#include "log/LogManager.h"
#include "ui/CommImgButton.h"
#include "ui/ExitRemindDlg.h"
#include "ui/NotifyIcon.h"
#include "ui/QtMessageQueue.h"
#include "ui/SettingDlg.h"
#include "ui/StatusBarWidget.h"
#include "ui/UiFont.h"
#include "ui/WebView.h"
#include "workflow/MainFlow.h"
#include "workflow/StatusWnd.h"
#include "workflow/WindowMessages.h"

QIcon MakeAppIcon() {
  CImage picture;
  QIcon icon;
  // Without the picture the icon is empty; otherwise each size is scaled from the natural picture
  // with its aspect kept.
  if (!LoadPngResource(picture, 4)) return icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addPixmap(QPixmap::fromImage(picture.Natural().scaled(
        size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  }
  return icon;
}

CVarnelDlg::CVarnelDlg(const MainWindowDeps& deps)
    : CRgnDialog(nullptr, Qt::Window), deps_(deps), queue_(std::make_unique<QtMessageQueue>()) {
  queue_->SetHandler([this](const app::UiMessage& message) { Dispatch(message); });
  appIcon_ = MakeAppIcon();
}

CVarnelDlg::~CVarnelDlg() {
  // The queue is closed before the dialogs are deleted and before the bar waits for the install.
  queue_->Close();
  delete reminder_;
  delete settingDlg_;
  // bar_ is null when Create failed before making it.
  if (bar_) bar_->WaitForInstall();
}

bool CVarnelDlg::Create() {
  // Minimise from the taskbar; dragged by the top 18 pixels.
  setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
  // 18 px matches the strip the title buttons are centred in by Layout.
  SetDragStripHeight(18);
  if (!LoadPngResource(title_, 131)) {
    AppLog("Load title_bar_bg.png [FAILED]!");
    return false;
  }
  titleHeight_ = title_.Height();
  if (!LoadPngResource(webBackground_, 132)) {
    AppLog("Load web_view_bg.png [FAILED]!");
    return false;
  }
  webArea_ = webBackground_.Size();
  // The status bar's picture gives the window its lower outline.
  LoadPngResource(barBackground_, 145);
  LoadBitmapResource(minimizePicture_, 133);
  LoadBitmapResource(closePicture_, 139);
  LoadBitmapResource(settingsPicture_, 154);
  minimize_ = new CCommImgButton(this, 101);
  minimize_->SetNotify(queue_.get(), WM_MAIN_MINIMIZE);
  close_ = new CCommImgButton(this, 102);
  close_->SetNotify(queue_.get(), WM_MAIN_EXIT);
  settings_ = new CCommImgButton(this, 111);
  settings_->SetNotify(queue_.get(), WM_MAIN_SETTINGS);
  // A failure to set any of the three button images fails Create. The settings picture is passed
  // with no colour key.
  if (!minimize_->SetImage(&minimizePicture_, false, kColorKey) ||
      !close_->SetImage(&closePicture_, false, kColorKey) ||
      !settings_->SetImage(&settingsPicture_, false, std::nullopt)) {
    return false;
  }
  // Setting this here makes the first paint after Create schedule the web view.
  webViewDue_ = deps_.withWebPage;
  statusBar_ = new CStatusBarWidget(this, *queue_, deps_.edition);
  if (!statusBar_->Created()) return false;
  bar_ = std::make_unique<CStatusWnd>(StatusWndDeps{*statusBar_, *queue_, deps_.facade, deps_.db, deps_.stats,
                                                    deps_.game, deps_.edition, deps_.messageBox,
                                                    deps_.folders});
  bar_->Create();
  gameList_ = std::make_unique<CGameListFetch>(deps_.game, deps_.facade, deps_.stats);
  // InstallHooks must come after bar_ and gameList_ exist, because the flow's deps take references
  // to them.
  InstallHooks();
  statusBar_->OnTrayTip([this](const std::string& tip) { flow_->SetTrayTip(tip); });

  tray_ = std::make_unique<CNotifyIcon>(*queue_);
  trayMenu_ = CNotifyIcon::MakeTrayMenu(*queue_);
  // A tray that cannot be created does not fail Create; the window simply has no tray icon.
  if (tray_->Create(trayMenu_.get())) {
    tray_->SetTooltip(deps_.edition.DisplayName());
    tray_->AddIcon(appIcon_);
    tray_->ShowIcon();
  }
  return true;
}

void CVarnelDlg::InstallHooks() {
  MainFlowHooks hooks;
  hooks.navigateWebPage = [this] {
    NavigateTo(deps_.webPageOverride.empty() ? deps_.edition.WebPageAddress() : deps_.webPageOverride);
  };
  hooks.showExitReminder = [this](CExitRemindModel& model) {
    auto* dlg = new CExitRemindDlg(this, model, *queue_, deps_.edition);
    // A dialog whose pictures failed is deleted, and the hook returns false so the flow knows
    // nothing is showing.
    if (!dlg->Created()) {
      delete dlg;
      return false;
    }
    dlg->OnDismiss([this] { flow_->OnExitReminderDismissed(); });
    reminder_ = dlg;
    // The dialog is placed at the main window's top-left corner on screen and blocks only this
    // window.
    dlg->move(mapToGlobal(QPoint(0, 0)));
    dlg->setWindowModality(Qt::WindowModal);
    dlg->show();
    return true;
  };
  hooks.refreshExitReminder = [this] {
    if (reminder_) reminder_->Refresh();
  };
  hooks.closeExitReminder = [this] {
    if (!reminder_) return;
    reminder_->CloseQuietly();
    // The dialog is closed quietly so it posts no cancel, and deleteLater leaves its destruction
    // to the event loop. Clearing the pointer turns the refresh and close hooks into no-ops.
    reminder_->deleteLater();
    reminder_ = nullptr;
  };
  hooks.showSettings = [this](CSettingsModel& model) {
    auto* dlg = new CSettingDlg(this, model, *queue_, deps_.edition);
    if (!dlg->Created()) {
      delete dlg;
      return false;
    }
    settingDlg_ = dlg;
    dlg->move(mapToGlobal(QPoint(0, 0)));
    dlg->setWindowModality(Qt::WindowModal);
    dlg->show();
    return true;
  };
  hooks.refreshSettings = [this] {
    if (settingDlg_) settingDlg_->Refresh();
  };
  hooks.closeSettings = [this] {
    if (!settingDlg_) return;
    settingDlg_->CloseQuietly();
    settingDlg_->deleteLater();
    settingDlg_ = nullptr;
  };
  hooks.minimizeWindow = [this] { showMinimized(); };
  hooks.showWindow = [this] { showNormal(); };
  hooks.hideWindow = [this] { hide(); };
  hooks.restoreWindow = [this] { BringForward(true); };
  hooks.activateWindow = [this] { BringForward(false); };
  hooks.setTrayTip = [this](const std::string& tip) {
    if (tray_) tray_->SetTipText(tip);
  };
  hooks.removeTrayIcon = [this] {
    if (tray_) tray_->Remove();
  };
  hooks.quit = [this](int code) {
    if (quit_) quit_(code);
  };
  flow_ = std::make_unique<CMainFlow>(MainFlowDeps{*queue_, *bar_, *gameList_, deps_.facade,
                                                   deps_.db, deps_.stats, deps_.edition},
                                      std::move(hooks));
}

void CVarnelDlg::BringForward(bool restore) {
  // With restore set the window always returns to normal. Otherwise it is shown and leaves the
  // minimised state only if it is in it.
  if (restore) {
    showNormal();
  } else {
    show();
    if (isMinimized()) showNormal();
  }
  raise();
  activateWindow();
}

void CVarnelDlg::InitDialog() {
  setWindowIcon(appIcon_);
  setWindowTitle(QString::fromStdString(deps_.edition.DisplayName()));
  // The fixed size triggers a resize, which runs Layout and Reshape.
  setFixedSize(490, 350);
  // webView_ is usually still null here, since it is made only after the first paint.
  if (webView_) webView_->InitialUpdate(deps_.edition.DisplayName());
  flow_->OnInitDialog();
}

void CVarnelDlg::SetGameListUrlOverride(const std::string& url) {
  flow_->SetGameListUrlOverride(url);
}

void CVarnelDlg::SetAutoDownload(bool on) { bar_->SetAutoDownload(on); }

void CVarnelDlg::SetTestMode(bool on) { flow_->SetTestMode(on); }

// This only posts a message; the activation itself runs later through the queue's handler and the
// flow.
void CVarnelDlg::RequestActivation() { queue_->Post(WM_MAIN_ACTIVATE_SELF, 0, 0); }

void CVarnelDlg::Dispatch(const app::UiMessage& message) { flow_->HandleMessage(message); }

void CVarnelDlg::Layout() {
  // Resize events that arrive before Create has made the status bar skip the layout.
  if (!statusBar_) return;
  const int cx = width();
  const QSize c = close_->OneStateSize();
  const QSize m = minimize_->OneStateSize();
  const QSize s = settings_->OneStateSize();
  // From right to left come close, minimise and settings, each centred in the 18 px strip. For
  // example, at width 490 a 20 px close button sits at x = 470.
  close_->move(cx - c.width(), (18 - c.height()) / 2);
  minimize_->move(cx - m.width() - c.width(), (18 - m.height()) / 2);
  settings_->move(cx - s.width() - m.width() - c.width(), (18 - s.height()) / 2);
  if (webView_) {
    // The view is inset 2 px on every side of the web area below the title; with a 30 px title and
    // a 490x250 area it sits at (2, 32) with size 486x246.
    webView_->setGeometry(2, titleHeight_ + 2, webArea_.width() - 4, webArea_.height() - 4);
  }
  statusBar_->setGeometry(QRect(QPoint(0, titleHeight_ + webArea_.height()), statusBar_->BarSize()));
}

void CVarnelDlg::paintEvent(QPaintEvent* event) {
  CRgnDialog::paintEvent(event);
  // webViewDue_ is cleared on the first paint, so the view is made only once.
  if (!webViewDue_) return;
  webViewDue_ = false;
  // After this paint has reached the screen.
  QTimer::singleShot(0, this, [this] { CreateWebView(); });
}

void CVarnelDlg::CreateWebView() {
  webView_ = new CWebView(this, 103);
  webView_->InitialUpdate(deps_.edition.DisplayName());
  Layout();
  webView_->show();
  // A page asked for earlier is loaded now and then forgotten.
  if (!pendingPage_.empty()) webView_->Navigate(pendingPage_);
  pendingPage_.clear();
  // The callbacks are moved out and the vector cleared before they run. Any callback registered
  // from now on runs at once, because webView_ is already set.
  auto ready = std::move(webViewReady_);
  webViewReady_.clear();
  for (auto& call : ready) call(*webView_);
}

void CVarnelDlg::NavigateTo(const std::string& url) {
  // Without a web page, requests that arrive before the view exists are dropped.
  if (webView_) webView_->Navigate(url);
  else if (deps_.withWebPage) pendingPage_ = url;
}

void CVarnelDlg::OnWebViewReady(std::function<void(CWebView&)> ready) {
  if (webView_) ready(*webView_);
  else if (deps_.withWebPage) webViewReady_.push_back(std::move(ready));
}

void CVarnelDlg::resizeEvent(QResizeEvent* event) {
  // The children are placed before the base handler rebuilds the shape and repaints.
  Layout();
  CRgnDialog::resizeEvent(event);
}

void CVarnelDlg::DrawBackground(QPainter& p) {
  p.fillRect(rect(), QColor(237, 238, 238));
  p.setPen(QColor(84, 127, 155));
  p.setBrush(Qt::NoBrush);
  // The rectangle is shrunk by one pixel on the right and bottom so the 1 px border falls inside
  // the window.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  title_.Draw(p, QPoint(0, 0));
  webBackground_.Draw(p, QPoint(0, titleHeight_));
  barBackground_.Draw(p, QPoint(0, titleHeight_ + webArea_.height()));
}

void CVarnelDlg::keyPressEvent(QKeyEvent* event) {
  // Escape and Enter never end the window.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
      event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  CRgnDialog::keyPressEvent(event);
}

void CVarnelDlg::closeEvent(QCloseEvent* event) {
  // The close goes ahead only when the flow has already decided to quit; before Create there is no
  // flow, so the close is turned into an exit request as well.
  if (flow_ && flow_->Quit()) {
    CRgnDialog::closeEvent(event);
    return;
  }
  // A close from the system (Alt+F4, the taskbar) goes through the exit
  // decision like the close button.
  event->ignore();
  queue_->Post(WM_MAIN_EXIT, 0, 0);
}
