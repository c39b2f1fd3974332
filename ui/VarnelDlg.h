// The main window: title strip with its three buttons, the edition's web
// page and the status bar, the tray icon, and the two option dialogs. It
// draws and forwards: every message of the window goes through the UI queue
// to the main-window flow (CMainFlow), which decides; the window carries out
// what the flow asks through its hooks.
#pragma once

#include <QIcon>
#include <functional>
#include <vector>
#include <memory>
#include <string>

#include "ui/Picture.h"
#include "ui/RgnDialog.h"

class CCommImgButton;
class CDownloadDb;
class CExitRemindDlg;
class CGameListFetch;
class CMainFlow;
class CNotifyIcon;
class CP2SPFacade;
class CSettingDlg;
class CStatReporter;
class CStatusBarWidget;
class CStatusWnd;
class CWebView;
class EditionProfile;
class QMenu;
class QtMessageQueue;
struct GameInfo;

namespace app {
class IMessageBox;
class IFolderChooser;
struct UiMessage;
}  // namespace app

struct MainWindowDeps {
  CP2SPFacade& facade;
  CDownloadDb& db;
  CStatReporter& stats;
  GameInfo& game;
  const EditionProfile& edition;
  app::IMessageBox& messageBox;
  app::IFolderChooser& folders;
  bool withWebPage = true;  // false: the web area shows its background only
  std::string webPageOverride = {};  // non-empty: shown instead of the edition's page
};

class CVarnelDlg : public CRgnDialog {
  Q_OBJECT
 public:
  explicit CVarnelDlg(const MainWindowDeps& deps);
  ~CVarnelDlg() override;

  // Creation: pictures, buttons, web view, status bar, tray. False when a
  // step fails (logged where a picture is missing). The web view itself is
  // made right after the window's first paint: the browser engine's start
  // takes longer than everything else, and the window shows its web area's
  // background picture until then. A page asked for earlier is loaded then.
  bool Create();
  // Initialisation: icon, title, size, then the page, the game list, the
  // first status, the tick and the registry write.
  void InitDialog();

  void SetGameListUrlOverride(const std::string& url);
  void SetAutoDownload(bool on);
  void SetTestMode(bool on);
  // Called when the window's run ends, with the exit code.
  void OnQuit(std::function<void(int)> quit) { quit_ = std::move(quit); }
  // A second instance asked us to come forward (any thread).
  void RequestActivation();

  CMainFlow& Flow() const { return *flow_; }
  CStatusWnd& Bar() const { return *bar_; }
  CStatusBarWidget* StatusBar() const { return statusBar_; }
  QtMessageQueue& Queue() const { return *queue_; }
  CNotifyIcon& TrayIcon() const { return *tray_; }
  QMenu* TrayMenu() const { return trayMenu_.get(); }
  // Null until the first paint (see Create) or without a web page.
  CWebView* WebView() const { return webView_; }
  // Called once the web view exists (at once when it already does).
  void OnWebViewReady(std::function<void(CWebView&)> ready);
  CCommImgButton* MinimizeButton() const { return minimize_; }
  CCommImgButton* CloseButton() const { return close_; }
  CCommImgButton* SettingsButton() const { return settings_; }
  CExitRemindDlg* ExitReminder() const { return reminder_; }
  CSettingDlg* SettingsDialog() const { return settingDlg_; }
  const QIcon& AppIcon() const { return appIcon_; }
  int TitleHeight() const { return titleHeight_; }

 protected:
  void DrawBackground(QPainter& painter) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Dispatch(const app::UiMessage& message);
  void Layout();
  void CreateWebView();
  void NavigateTo(const std::string& url);
  void InstallHooks();
  void BringForward(bool restore);

  MainWindowDeps deps_;
  std::unique_ptr<QtMessageQueue> queue_;
  CImage title_, webBackground_, barBackground_, minimizePicture_, closePicture_, settingsPicture_, iconPicture_;
  QIcon appIcon_;
  int titleHeight_ = 0;
  QSize webArea_;
  CCommImgButton* minimize_ = nullptr;
  CCommImgButton* close_ = nullptr;
  CCommImgButton* settings_ = nullptr;
  CWebView* webView_ = nullptr;
  bool webViewDue_ = false;  // made after the first paint
  std::string pendingPage_;  // asked for before the web view existed
  std::vector<std::function<void(CWebView&)>> webViewReady_;
  CStatusBarWidget* statusBar_ = nullptr;
  std::unique_ptr<CStatusWnd> bar_;
  std::unique_ptr<CGameListFetch> gameList_;
  std::unique_ptr<CMainFlow> flow_;
  std::unique_ptr<CNotifyIcon> tray_;
  std::unique_ptr<QMenu> trayMenu_;
  CExitRemindDlg* reminder_ = nullptr;
  CSettingDlg* settingDlg_ = nullptr;
  std::function<void(int)> quit_;
};

// The application icon (icon resource 4) at the usual sizes.
QIcon MakeAppIcon();
