/*
 * Maps each installation failure cause to its player-facing message through platform::Tr. The two
 * damaged-package causes share one text, and kNone gives an empty string.
 */
#include "workflow/InstallFailureText.h"

#include "platform/Language.h"

std::string InstallFailureText(InstallFailure why) {
  switch (why) {
    case InstallFailure::kNone: return {};
    case InstallFailure::kNotTheEditionsGame: return platform::Tr("游戏列表中没有本游戏");
    case InstallFailure::kNoPackage: return platform::Tr("找不到安装包");
    case InstallFailure::kNoInstallFolder: return platform::Tr("下载目录不存在, 无法确定安装目录");
    case InstallFailure::kUnsafeFolder: return platform::Tr("该目录不能用于安装游戏");
    case InstallFailure::kUnreadable: return platform::Tr("无法读取安装包");
    case InstallFailure::kPackageDamaged:
    case InstallFailure::kPackageDamagedAgain: return platform::Tr("安装包已损坏 (哈希值不符)");
    case InstallFailure::kUnpackFailed: return platform::Tr("解压失败 (安装包损坏或无法写入文件)");
    case InstallFailure::kInstallerNotStarted: return platform::Tr("无法启动安装程序");
  }
  // Reached only for a value outside the enumerators, such as an integer cast to InstallFailure;
  // like kNone, it gives no cause text.
  return {};
}
