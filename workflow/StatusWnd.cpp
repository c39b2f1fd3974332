/*
 * Drives the edition's game through a status machine. InitStatus or InitOfflineStatus picks the
 * starting status, then the operate button and the once-a-second UpdateProgress tick move it
 * through download. The installer's posted progress and done messages carry it through
 * installation to the launch. SetStatus applies the status's row of kLooks to the view and clears
 * the cause, so any cause has to be set after it. percent_ holds the download percent and
 * shownPercent_ the clamped value on the bar, while updateFrom_ and updating_ carry an update from
 * StartUpdate to OnInstallDone.
 */
#include "workflow/StatusWnd.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/EditionProfile.h"
#include "gamelist/GameInfo.h"
#include "engine/facade/FinishedPackage.h"
#include "engine/facade/GameDownload.h"
#include "engine/facade/TaskFault.h"
#include "install/DamagedPackage.h"
#include "install/GameLauncher.h"
#include "install/InstalledGames.h"
#include "install/PackageHash.h"
#include "install/PackageInstaller.h"
#include "log/LogManager.h"
#include "platform/Language.h"
#include "platform/MachinePaths.h"
#include "platform/Text.h"
#include "stats/StatReporter.h"
#include "store/DownloadDb.h"
#include "workflow/DownloadDir.h"
#include "workflow/InstallDone.h"
#include "workflow/InstallFailureText.h"
#include "workflow/InstallRecords.h"
#include "workflow/OfflineStart.h"
#include "workflow/UpdateOffer.h"
#include "workflow/ProgressText.h"
#include "workflow/WindowMessages.h"

namespace {

// The error_code overload reports a path that cannot be examined as missing instead of throwing.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// One row of kLooks. SetStatus reads kLooks[status] directly, so row i serves status value i, and
// the rows must follow the status values in order up to DOWNLOAD_STATUS_DOWNLOAD_ERROR.
struct StatusLook {
  OperatePicture picture;
  bool directoryBox;
  bool progressBar;
  const char* statusText;
};

// What each status shows (the progress text and tray tip follow in SetStatus).
constexpr StatusLook kLooks[] = {
    {OperatePicture::kOther, false, false, "正在下载配置文件..."},
    {OperatePicture::kOther, false, false, "配置文件下载失败！请重新启动！"},
    {OperatePicture::kStart, true, false, "高速下载，快人一步！"},
    {OperatePicture::kPause, false, true, "正在下载..."},
    {OperatePicture::kContinue, false, true, "暂停"},
    {OperatePicture::kOther, false, true, "下载成功！"},
    {OperatePicture::kOther, false, true, "正在安装..."},
    {OperatePicture::kOther, false, false, "安装失败！"},
    {OperatePicture::kOther, false, false, "安装成功！"},
    {OperatePicture::kContinue, false, true, "下载超时！"},
    {OperatePicture::kContinue, false, true, "下载失败！"},
};

}  // namespace

// installer_ is handed a reference to sink_, so sink_ must be built first; the header declares
// sink_ before installer_ for that, and swapping the fields would pass an unconstructed sink.
CStatusWnd::CStatusWnd(const StatusWndDeps& deps)
    : CStatLaunchHost(deps.stats),
      deps_(deps),
      sink_(deps.queue),
      installer_(std::make_unique<CPackageInstaller>(sink_)) {}

CStatusWnd::~CStatusWnd() {
  // Stops a running unpacking worker before the bar it posts to goes away.
  installer_.reset();
}

int CStatusWnd::EditionGameId() const { return deps_.edition.GameId(); }

bool CStatusWnd::GameBelongsToEdition(const GameInfo& game) const {
  return game.GameID == EditionGameId();
}

const std::string& CStatusWnd::InstallDir() const { return installer_->InstallDir(); }

bool CStatusWnd::InstallBusy() const { return installer_->Busy(); }

void CStatusWnd::WaitForInstall() { installer_->Wait(); }

LaunchContext CStatusWnd::MakeLaunchContext() const {
  LaunchContext ctx;
  ctx.game = deps_.game;
  ctx.edition = InstallEditionFrom(deps_.edition);
  ctx.installDir = installer_->InstallDir();
  return ctx;
}

// Built anew on each call. The update note exists only while INSTALLED with an update offered, so
// clearing updateFrom_ is enough to drop it from the next drawing.
StatusDisplay CStatusWnd::Display() const {
  std::string note;
  if (status_ == DOWNLOAD_STATUS_INSTALLED && !updateFrom_.empty())
    note = platform::Format(platform::Tr("有新版本 %s (已安装 %s), 点击按钮更新"), deps_.game.VersionNo.c_str(),
                            updateFrom_.c_str());
  return StatusDisplay{status_, statusText_, progressText_, sizeText_, causeText_, note};
}

// SetStatus clears causeText_, so a cause meant to stay on screen must be set after the status
// change, as OnInstallDone does.
void CStatusWnd::SetCause(const std::string& cause) {
  causeText_ = cause;
  Redraw();
}

void CStatusWnd::Redraw() { deps_.view.Invalidate(Display()); }

// shownPercent_ keeps the clamped value (130 becomes 100, -5 becomes 0), while percent_ stays as
// the caller had it.
void CStatusWnd::ShowPercent(int percent) {
  shownPercent_ = std::clamp(percent, 0, 100);
  deps_.view.SetProgressPosition(shownPercent_);
}

void CStatusWnd::SetDownloadDir(const std::string& dir) {
  downloadDir_ = dir;
  deps_.view.SetDirectoryText(dir);
}

void CStatusWnd::ShowMessage(const std::string& text) { deps_.messageBox.Show(text, platform::ExecutableName()); }

// The directory is the database's stored path passed through InitialDownloadDir; the controls stay
// hidden until the first SetStatus.
void CStatusWnd::Create() {
  SetDownloadDir(InitialDownloadDir(deps_.db.GetDownPath()));
  ShowPercent(0);
  deps_.view.ShowDirectoryBox(false);
  deps_.view.ShowProgressBar(false);
  deps_.view.SetOperatePicture(OperatePicture::kOther);
}

void CStatusWnd::SetStatus(int status) {
  status_ = status;
  causeText_.clear();
  // Values outside kLooks only record the status and redraw; the button, boxes and texts keep what
  // the previous status set.
  if (status < DOWNLOAD_STATUS_DOWNLOADING_XML || status > DOWNLOAD_STATUS_DOWNLOAD_ERROR) {
    Redraw();
    return;
  }
  const StatusLook& look = kLooks[status];
  IStatusView& view = deps_.view;
  view.SetOperatePicture(look.picture);
  AppLog("Set status %s.", DownloadStatusName(status));
  view.ShowDirectoryBox(look.directoryBox);
  // Only DOWNLOADED moves the bar here; the other statuses leave it where the caller's ShowPercent
  // put it.
  if (status == DOWNLOAD_STATUS_DOWNLOADED) ShowPercent(100);
  view.ShowProgressBar(look.progressBar);
  statusText_ = platform::Tr(look.statusText);

  // progressText_ changes only for the paused, timed-out, failed and downloaded statuses; every
  // other status keeps the text of the one before.
  switch (status) {
    case DOWNLOAD_STATUS_PAUSE:
    case DOWNLOAD_STATUS_DOWNLOAD_TIMEOUT:
    case DOWNLOAD_STATUS_DOWNLOAD_ERROR: {
      // Reads shownPercent_, so a caller with a newer percent calls ShowPercent before SetStatus,
      // as UpdateProgress does.
      const int pos = shownPercent_;
      progressText_ = platform::Format(platform::Tr("速度: 0 KiB/s, 进度: %d%%"), pos);
      UpdateTrayTip(statusText_, "0 KiB/s", pos);
      break;
    }
    case DOWNLOAD_STATUS_DOWNLOADED:
      progressText_ = platform::Tr("下载进度: 100%");
      UpdateTrayTip(statusText_, "", 100);
      break;
    case DOWNLOAD_STATUS_INSTALLED:
      UpdateTrayTip(statusText_, "", 100);
      break;
    default:
      break;
  }
  Redraw();
}

// The status text, the speed and the percent are joined into one tip; for DOWNLOADED and INSTALLED
// the speed is empty, leaving the status followed by the percent.
void CStatusWnd::UpdateTrayTip(const std::string& statusText, const std::string& speedText,
                               int percent) {
  deps_.view.SetTrayTip(
      platform::Format(platform::Tr("%s %s 进度：%d%%"), statusText.c_str(), speedText.c_str(), percent));
}

void CStatusWnd::InitStatus() {
  const GameInfo game = deps_.game;
  if (!GameBelongsToEdition(game)) {
    // Without an entry for our game there is nothing to download; a package
    // name made from an empty file name would be the directory itself.
    AppLog("Init status. The game list has no game[%d]. Init status DOWNLOAD_STATUS_DOWNLOAD_XML_ERROR.",
           EditionGameId());
    SetStatus(DOWNLOAD_STATUS_DOWNLOAD_XML_ERROR);
    return;
  }

  // The checks run from furthest along to least: an installed game wins over a package on disk, a
  // complete package over a partial one, and READY is left when none is found.
  LaunchContext ctx = MakeLaunchContext();
  std::string gamePath;
  if (::GetGamePath(ctx, gamePath)) {
    // Set before SetStatus so that the first drawing of INSTALLED already carries the update note.
    updateFrom_ = OfferedUpdate(game);
    AppLog("Init status DOWNLOAD_STATUS_INSTALLED.");
    SetStatus(DOWNLOAD_STATUS_INSTALLED);
    InstalledAtStartUp(ctx, *this);
    return;
  }

  // Only reached when the game is not installed; a failed shortcut is logged and the start-up goes
  // on.
  if (!CreateDownloaderShortcut(ctx.edition)) {
    AppLog("Init status. Create downloader desktop short link [FAILED].");
  }

  // The complete package and its partial ".p2p" file lie side by side in the download directory
  // under the game's file name.
  const std::string dir = WithSeparator(downloadDir_);
  const std::string downloadedFile = dir + game.GameFileName;
  const std::string downloadingFile = downloadedFile + ".p2p";
  AppLog("Init status downloadedFile[%s], downloadingFile[%s].", downloadedFile.c_str(),
         downloadingFile.c_str());

  const uint64_t gameSize = static_cast<uint64_t>(game.GameSize);
  // Runs before the existence checks, so a package finished here is found as downloaded just
  // below.
  if (CompleteInterruptedDownload(downloadedFile))
    AppLog("Init status. The package's download was cut short in its last step; finished now.");
  if (FileExists(downloadedFile)) {
    AppLog("Init status DOWNLOAD_STATUS_DOWNLOADED.");
    SetStatus(DOWNLOAD_STATUS_DOWNLOADED);
    // SetStatus does not touch sizeText_, hence the extra Redraw after it.
    sizeText_ = FormatSize(gameSize) + "/" + FormatSize(gameSize);
    Redraw();
    return;
  }
  if (FileExists(downloadingFile)) {
    // The progress and length come from the database, not from the partial file; the size text
    // shows the stored length over the listed size.
    percent_ = deps_.db.GetDownProgress(EditionGameId());
    ShowPercent(percent_);
    const uint64_t stored = static_cast<uint64_t>(deps_.db.GetDownLen(EditionGameId()));
    sizeText_ = FormatSize(stored) + "/" + FormatSize(gameSize);
    // autoDownload_ decides whether a partial download resumes by itself or waits in PAUSE for the
    // button.
    if (autoDownload_) {
      AppLog("Download is not complete. Init Status DOWNLOAD_STATUS_DOWNLOADING.");
      BeginDownload(downloadDir_, true);
    } else {
      AppLog("Download is not complete.Init status DOWNLOAD_STATUS_PAUSE.");
      SetStatus(DOWNLOAD_STATUS_PAUSE);
    }
    return;
  }
  AppLog("Init status DOWNLOAD_STATUS_READY.");
  SetStatus(DOWNLOAD_STATUS_READY);
}

bool CStatusWnd::InitOfflineStatus() {
  GameInfo record;
  // A false return changes nothing: deps_.game is replaced only after the recorded game has been
  // found on disk.
  if (!LoadInstalledGameRecord(EditionGameId(), record)) return false;
  LaunchContext ctx = MakeLaunchContext();
  ctx.game = record;
  std::string gamePath;
  if (!::GetGamePath(ctx, gamePath)) {
    AppLog("Offline start. Game[%d] is recorded but not found on disk.", EditionGameId());
    return false;
  }
  deps_.game = record;
  AppLog("Offline start. Game list unavailable, installed game[%d] version[%s] at[%s].", EditionGameId(),
         record.VersionNo.c_str(), gamePath.c_str());
  SetStatus(DOWNLOAD_STATUS_INSTALLED);
  return true;
}

void CStatusWnd::StartUpdate() {
  const GameInfo game = deps_.game;
  const int id = EditionGameId();
  AppLog("Operate update game[%d] from version[%s] to [%s].", id, updateFrom_.c_str(), game.VersionNo.c_str());
  // The new package goes where the installed one came from, so that it
  // installs over the same folder.
  InstallManifest installed;
  std::string manifestPath;
  // Example: a recorded package "D:/Games/pkg/game.zip" makes "D:/Games/pkg" the download
  // directory. Only '/' is searched, so a name without it leaves downloadDir_ as it was, and the
  // new directory is not stored.
  if (LoadInstalledManifest(id, installed, manifestPath)) {
    const size_t slash = installed.package.rfind('/');
    if (slash != std::string::npos) SetDownloadDir(installed.package.substr(0, slash));
  }
  const std::string dir = downloadDir_;
  // Set before either branch below, so that OnInstallDone treats the result as an update whether
  // Install runs here or after the download.
  updating_ = true;
  const std::string package = WithSeparator(dir) + game.GameFileName;
  if (FileExists(package)) {
    // An empty GameSha256 cannot show that the file is the new version, so such a file is removed
    // like the old one.
    if (!game.GameSha256.empty() && VerifyPackage(package, game.GameSha256) == PackageCheck::kMatch) {
      // Already downloaded: straight to installing (DOWNLOADED would ask
      // for another press of the button).
      SetStatus(DOWNLOAD_STATUS_INSTALLING);
      Install();
      return;
    }
    // The installed version's package: the new one takes its name.
    AppLog("Update. Removing the installed version's package[%s].", package.c_str());
    std::error_code ec;
    std::filesystem::remove(package, ec);
  }
  // Resumes when a partial file of the new package is already there; the start is reported only
  // when BeginDownload succeeded.
  if (BeginDownload(dir, FileExists(package + ".p2p"))) deps_.stats.ReportDownloadStart(id);
}

void CStatusWnd::StartNewDownload() {
  const std::string dir = downloadDir_;
  std::string errText, cause;
  // On failure the cause is set directly, without SetStatus, so it survives; the Redraw below
  // shows it beside the unchanged status.
  if (!CreateDownloadDir(errText, dir, deps_.game, EditionGameId(), &cause)) {
    AppLog("Operate Begin download error. errMsg[%s].", errText.c_str());
    causeText_ = cause;
    ShowMessage(platform::Tr(errText.c_str()));
    Redraw();
    return;
  }
  AppLog("Operate download.");
  const GameInfo game = deps_.game;
  if (!GameBelongsToEdition(game)) return;
  if (game.DisableDownload) {
    AppLog("Operate Begin download. but download is not open!");
    ShowMessage(
        platform::Format(platform::Tr("游戏将于 %s 开放下载，敬请期待！"), game.OpenDateTime.c_str()));
    return;
  }
  AppLog("Operate Begin download.");
  const bool started = BeginDownload(dir, false);
  // The directory is stored whether or not the download started.
  if (!deps_.db.UpdateDownPath(dir)) {
    AppLog("Start a new download. Update down path [FAILED].");
  }
  if (started) deps_.stats.ReportDownloadStart(EditionGameId());
}

void CStatusWnd::ContinueDownload(const char* logFormat) {
  const std::string dir = downloadDir_;
  AppLog(logFormat, dir.c_str());
  BeginDownload(dir, true);
}

bool CStatusWnd::ResumeDownload(const std::string& dir) { return BeginDownload(dir, true); }

bool CStatusWnd::BeginDownload(const std::string& dir, bool resume) {
  // A refused start is accepted when polling shows the task active and running, so pressing
  // continue on a running task only shows DOWNLOADING again.
  if (!deps_.facade.StartGameDownload(dir, EditionGameId(), resume)) {
    // Refused because the task is already running: that one goes on.
    P2SP_TASK_INFO info{};
    const bool running = deps_.facade.PollGameDownload(info) && info.stateCode == P2SP_STATE_ACTIVE &&
                         info.endCode == P2SP_END_RUNNING;
    if (!running) {
      AppLog("Start download [FAILED]. The download task could not be created or started, dir[%s].",
             dir.c_str());
      SetStatus(DOWNLOAD_STATUS_DOWNLOAD_ERROR);
      ShowMessage(platform::Tr("下载任务启动失败, 请检查下载目录或稍后重试!"));
      return false;
    }
  }
  SetStatus(DOWNLOAD_STATUS_DOWNLOADING);
  return true;
}

void CStatusWnd::OnOperate() {
  // Each status maps to one action; the statuses that wait on a running step (the list download
  // and installing) only ask the player to wait.
  switch (status_) {
    case DOWNLOAD_STATUS_DOWNLOADING_XML:
      ShowMessage(platform::Tr("请等待配置文件下载完成!"));
      break;
    case DOWNLOAD_STATUS_READY:
      StartNewDownload();
      break;
    case DOWNLOAD_STATUS_DOWNLOADING:
      AppLog("Operate stop download.");
      // PAUSE is shown at once, without waiting for the task to report that it stopped.
      deps_.facade.StopGameDownload();
      SetStatus(DOWNLOAD_STATUS_PAUSE);
      break;
    case DOWNLOAD_STATUS_PAUSE:
      ContinueDownload("Operate continue download from PAUSE state. download dir[%s]");
      break;
    case DOWNLOAD_STATUS_DOWNLOAD_TIMEOUT:
    case DOWNLOAD_STATUS_DOWNLOAD_ERROR:
      ContinueDownload("Operate continue download from ERROR state. download dir[%s]");
      break;
    case DOWNLOAD_STATUS_DOWNLOADED:
      AppLog("Operate start install.");
      Install();
      break;
    case DOWNLOAD_STATUS_INSTALLING:
      ShowMessage(platform::Tr("请等待安装完成!"));
      break;
    case DOWNLOAD_STATUS_INSTALL_ERROR:
      AppLog("Operate continue install from ERROR state.");
      // INSTALLING is set before Install so the retry shows at once, ahead of the first progress
      // message.
      SetStatus(DOWNLOAD_STATUS_INSTALLING);
      Install();
      break;
    case DOWNLOAD_STATUS_INSTALLED:
      if (!updateFrom_.empty()) {
        StartUpdate();
        break;
      }
      AppLog("Operate start game.");
      // The game path is looked up only for the log line; a failed look-up logs an empty path.
      if (!StartGame()) {
        std::string gamePath;
        if (!GetGamePath(gamePath)) gamePath.clear();
        ShowMessage(platform::Tr("游戏启动失败!"));
        AppLog("Start Game [FAILED]. GamePath[%s]", gamePath.c_str());
      }
      break;
    default:  // the list error and unknown values: nothing to do
      break;
  }
}

void CStatusWnd::OnChangeDir() {
  const std::string chosen = deps_.folders.ChooseFolder(platform::Tr("请选择文件保存目录"), downloadDir_);
  // An empty choice means the chooser was cancelled: the directory stays and nothing is stored.
  if (chosen.empty()) return;
  SetDownloadDir(chosen);
  AppLog("Change download directory. new dir[%s].", chosen.c_str());
  if (!deps_.db.UpdateDownPath(chosen)) AppLog("Update down path [FAILED].");
}

void CStatusWnd::UpdateProgress() {
  P2SP_TASK_INFO info{};
  if (!deps_.facade.PollGameDownload(info)) return;

  // A poll with a zero size or zero bytes downloaded keeps the last percent_ and size text, so an
  // early tick does not reset the bar to 0.
  if (info.fileSize != 0 && info.downloaded != 0) {
    percent_ = ProgressPercent(info.downloaded, info.fileSize);
    sizeText_ = FormatSize(info.downloaded) + "/" + FormatSize(info.fileSize);
  }
  // The speed is the current and the average speed added together; only the active branch shows
  // it, and elsewhere the log gets an empty speed.
  const uint32_t speed = info.secondSpeed + info.averageSpeed;
  std::string speedText;
  const int gameId = EditionGameId();

  if (info.endCode != P2SP_END_RUNNING) {
    const std::string startDate = deps_.db.GetDownStartDate(gameId);
    const std::string endDate = deps_.db.GetDownEndDate(gameId);
    // A finished download goes straight to Install, with no press of the button.
    if (info.endCode == P2SP_END_SUCCESS) {
      deps_.stats.ReportDownloadDone(gameId, deps_.db.GetDownUsedSecond(gameId),
                                     deps_.db.GetDownUsedTime(gameId), startDate, endDate);
      ShowPercent(100);
      SetStatus(DOWNLOAD_STATUS_DOWNLOADED);
      Install();
    } else {
      deps_.stats.ReportDownloadFailed(gameId, info.endCode, startDate);
      ShowPercent(percent_);
      SetStatus(info.endCode == P2SP_END_TIMEOUT ? DOWNLOAD_STATUS_DOWNLOAD_TIMEOUT
                                                 : DOWNLOAD_STATUS_DOWNLOAD_ERROR);
      // Set after SetStatus, which clears causeText_; the Redraw below draws it.
      causeText_ = TaskFaultCause(TaskFaultOf(info.errorCode, deps_.facade.GameDownloadCause()));
    }
  } else if (info.stateCode == P2SP_STATE_PAUSED || info.stateCode == P2SP_STATE_STOPPED) {
    // A paused or stopped task that has not ended shows PAUSE with the last known percent.
    ShowPercent(percent_);
    SetStatus(DOWNLOAD_STATUS_PAUSE);
  } else if (info.stateCode == P2SP_STATE_ACTIVE) {
    speedText = FormatSpeed(speed);
    progressText_ = RunningProgressText(speed, percent_, info.fileSize, info.downloaded);
    ShowPercent(percent_);
    UpdateTrayTip(platform::Tr("正在下载..."), speedText, percent_);
  }
  // Every successful poll redraws and logs, including a running task in any other state, which
  // changes nothing else.
  Redraw();
  AppLog("Download GameId[%d], Speed[%s], Progress[%d%%], DownLen[%llu], TotalLen[%llu]", gameId,
         speedText.c_str(), percent_, static_cast<unsigned long long>(info.downloaded),
         static_cast<unsigned long long>(info.fileSize));
}

void CStatusWnd::Install() {
  // Every request ends with the installer's done message, a refused one too.
  installer_->Install(downloadDir_, deps_.game, InstallEditionFrom(deps_.edition));
}

void CStatusWnd::OnInstallProgress(int percent) {
  // The first progress message switches to INSTALLING, so an install started from DOWNLOADED needs
  // no SetStatus of its own.
  if (status_ != DOWNLOAD_STATUS_INSTALLING) SetStatus(DOWNLOAD_STATUS_INSTALLING);
  ShowPercent(percent);
  // Uses the clamped value so that the text and the bar agree; 150 is shown as 100%.
  progressText_ = platform::Format(platform::Tr("安装进度: %d%%"), shownPercent_);
  Redraw();
}

void CStatusWnd::OnInstallDone(int result, int failure) {
  // A result of 1 is success and any other value a failure; a damaged package is dealt with before
  // the update and ordinary paths.
  if (result != 1 && OfferNewDownloadOfDamagedPackage(failure)) return;
  if (updating_) {
    updating_ = false;
    if (result != 1) {
      // The staging folder kept the installed game as it was: it stays
      // playable, the update is offered again at the next start.
      AppLog("Update [FAILED]. The installed version[%s] stays.", updateFrom_.c_str());
      deps_.stats.ReportInstallFailed(EditionGameId());
      // Copied before updateFrom_ is cleared: clearing drops the update note from INSTALLED, while
      // the copy still names the kept version in the cause.
      const std::string kept = updateFrom_;
      updateFrom_.clear();
      SetStatus(DOWNLOAD_STATUS_INSTALLED);
      SetCause(platform::Format(platform::Tr("更新失败, 已安装的版本 %s 保留。"), kept.c_str()) + " " +
               InstallFailureText(static_cast<InstallFailure>(failure)));
      return;
    }
    // A successful update clears the offer, so from now on the button starts the game.
    updateFrom_.clear();
  }
  LaunchContext ctx = MakeLaunchContext();
  // The completion step gets the context and may change its installDir; the installer takes that
  // value back for later installs and look-ups.
  const InstallDoneOutcome outcome = ::OnInstallDone(result, ctx, *this);
  installer_->SetInstallDir(ctx.installDir);
  if (outcome == InstallDoneOutcome::kFailed) {
    SetCause(InstallFailureText(static_cast<InstallFailure>(failure)));
  } else if (outcome == InstallDoneOutcome::kNotRegistered) {
    SetCause(platform::Format(platform::Tr("游戏文件已安装, 但无法登记游戏: 注册表存储 %s 无法写入"),
                              platform::RegistryStorePath().c_str()));
  }
}

bool CStatusWnd::OfferNewDownloadOfDamagedPackage(int failure) {
  // A second damaged package in the same run returns false and takes the ordinary failure path in
  // OnInstallDone.
  if (static_cast<InstallFailure>(failure) != InstallFailure::kPackageDamaged || damagedPackageSetAside_) {
    return false;
  }
  damagedPackageSetAside_ = true;
  const std::string aside =
      DamagedPackagePath(PackageFilePath(downloadDir_, deps_.game, InstallEditionFrom(deps_.edition)));
  AppLog("Install [FAILED]. The package is damaged (hash differs), kept as[%s]; it is to be downloaded again.",
         aside.c_str());
  deps_.stats.ReportInstallFailed(EditionGameId());
  // Both percents go back to 0, since the next download starts from scratch.
  percent_ = 0;
  ShowPercent(0);
  // causeText_ is written after SetStatus, which would otherwise clear it.
  SetStatus(DOWNLOAD_STATUS_READY);
  causeText_ = InstallFailureText(InstallFailure::kPackageDamaged);
  ShowMessage(platform::Format(
      platform::Tr("安装包已损坏 (哈希值不符), 需要重新下载。损坏的文件保留为 %s 以便检查。"), aside.c_str()));
  Redraw();
  return true;
}

bool CStatusWnd::GetGamePath(std::string& path) const {
  LaunchContext ctx = MakeLaunchContext();
  return ::GetGamePath(ctx, path);
}

bool CStatusWnd::StartGame() {
  LaunchContext ctx = MakeLaunchContext();
  return LaunchGameAndExit(ctx, *this);
}

bool CStatusWnd::HandleMessage(const app::UiMessage& message) {
  // Only posted messages belong to the bar; a message of any other kind with the same id is left
  // to others.
  if (message.kind != app::UiMessage::Kind::kPosted) return false;
  switch (message.id) {
    case WM_STATUS_OPERATE:
      OnOperate();
      return true;
    case WM_STATUS_CHANGE_DIR:
      OnChangeDir();
      return true;
    case WM_STATUS_INSTALL_PROGRESS:
      OnInstallProgress(static_cast<int>(message.wParam));
      return true;
    case WM_STATUS_INSTALL_DONE:
      // wParam carries the result and lParam the InstallFailure.
      OnInstallDone(static_cast<int>(message.wParam), static_cast<int>(message.lParam));
      return true;
    default:
      return false;
  }
}

void CStatusWnd::SetInstallStatus(bool installed) {
  SetStatus(installed ? DOWNLOAD_STATUS_INSTALLED : DOWNLOAD_STATUS_INSTALL_ERROR);
}

void CStatusWnd::ReportGameStart(int gameId) {
  // Recorded before forwarding, so GameStarted reports true for the rest of the run.
  gameStarted_ = true;
  CStatLaunchHost::ReportGameStart(gameId);
}

// The exit request is posted to the UI queue with wParam 1 and lParam 0.
void CStatusWnd::RequestMainExit() { deps_.queue.Post(WM_MAIN_EXIT, 1, 0); }
