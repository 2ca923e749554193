/*
 * Maps each failure kind to the fixed Chinese sentence the update window shows. The switch returns
 * one literal per kind, and Other, or any value outside the listed kinds, falls through to the
 * general sentence after it.
 */
#include "updater/failure_reasons.h"

namespace kelbo::renova {

std::string_view FailureSentence(FailureKind kind) {
    switch (kind) {
        case FailureKind::Network:
            return "无法连接到升级服务器，请检查网络连接后重新启动浏览器再试。";
        case FailureKind::TimedOut:
            return "升级服务器长时间没有响应，请稍后重新启动浏览器再试。";
        case FailureKind::ServerRefused:
            return "升级服务器暂时无法提供更新包，请稍后再试。";
        case FailureKind::DiskFull:
            return "磁盘空间不足，请清理磁盘后重新启动浏览器再试。";
        case FailureKind::WriteRefused:
            return "无法写入程序所在的文件夹，请检查文件夹权限后再试。";
        case FailureKind::TooLarge:
            return "更新包大小异常，已停止下载。";
        case FailureKind::BadSignature:
            return "更新包可能已被篡改，为了您的安全，没有安装任何文件。";
        case FailureKind::OlderRelease:
            return "您使用的已经是最新版本，无需更新。";
        case FailureKind::ArchiveDamaged:
            return "更新包已损坏，无法解压，请稍后再试。";
        // Breaks out so that Other shares the general sentence below.
        case FailureKind::Other:
            break;
    }
    return "更新时出现意外错误，请稍后重新启动浏览器再试。";
}

}  // namespace kelbo::renova
