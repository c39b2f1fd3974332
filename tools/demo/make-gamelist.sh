#!/usr/bin/env bash
# Writes the demo game list for the package in FOLDER, served at BASE_URL.
# The package address is in the "pdown://" form, which downloads over three
# connections (a plain address uses one).
#   make-gamelist.sh FOLDER BASE_URL [GAME_ID] [PACKAGE]
set -euo pipefail
out=$1
base=$2
game_id=${3:-4000}
package=${4:-AuroGame.zip}
size=$(stat -c %s "$out/$package")
sha=$(sha256sum "$out/$package" | cut -d' ' -f1)
cat > "$out/GameList.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Root>
  <GameList>
    <GameID>$game_id</GameID>
    <ChannelID>1</ChannelID>
    <GameName>Auro演示游戏</GameName>
    <VersionNo>1.0.0</VersionNo>
    <GameSize>$size</GameSize>
    <GameFileName>$package</GameFileName>
    <DownUrl>pdown://$base/$package</DownUrl>
    <GameSha256>$sha</GameSha256>
    <RegUrl>SOFTWARE\\AuroGame</RegUrl>
    <InstallName>AuroGame.exe</InstallName>
    <InstallEndName></InstallEndName>
    <SilenceInstallPath></SilenceInstallPath>
    <ZipRootPath>AuroGame</ZipRootPath>
    <DesktopLinkName>Auro演示游戏</DesktopLinkName>
    <Icon></Icon>
    <DisableDownload>0</DisableDownload>
    <OpenDateTime></OpenDateTime>
    <PackageType>0</PackageType>
  </GameList>
  <DownloaderSetting>
    <UseP2P>0</UseP2P>
    <StatisticsIP>127.0.0.1</StatisticsIP>
    <StatisticsPort>2411</StatisticsPort>
  </DownloaderSetting>
</Root>
XML
