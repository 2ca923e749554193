#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/update_contract.h"

namespace kelbo::renova {

// The updater's log texts, written here in UTF-8; the log holds them as GBK
// (LogText converts).
namespace texts {
inline constexpr std::string_view kCurrentVersion = "当前版本：";
inline constexpr std::string_view kNewestVersion = "最新版本：";
inline constexpr std::string_view kLastUpdateTime = "最后更新时间：";
inline constexpr std::string_view kStartDownload = "开始下载软件更新包...";
inline constexpr std::string_view kDownloadDone = "更新包下载完毕...";
inline constexpr std::string_view kStartUnpack = "开始解压更新包...";
inline constexpr std::string_view kUpdateDone = "更新软件成功...";
// A failed step says so, so the user knows why "退出" is offered.
inline constexpr std::string_view kDownloadFailed = "下载更新包失败...";
inline constexpr std::string_view kUpdateFailed = "更新软件失败...";
inline constexpr std::string_view kSignatureRefused = "更新包未通过签名验证...";
inline constexpr std::string_view kOlderRelease = "服务器上的版本不比已安装的新，不予安装...";
inline constexpr std::string_view kClosedEarly = "升级未完成即被关闭...";
}  // namespace texts

std::string LogText(std::string_view utf8);

// The three lines of the version check: installed version, the server's newest
// version, installed time (all GBK).
std::vector<std::string> VersionLogLines(const update::InstalledVersion& installed,
                                         const std::string& newVersion);

// An archive entry as the log shows it: GBK, with backslashes between folders.
std::string EntryLogName(std::string_view utf8EntryName);

}  // namespace kelbo::renova
