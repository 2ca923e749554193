#include "browser/shell/downloads/logic/download_events.h"

#include <filesystem>

#include "browser/shell/downloads/logic/download_names.h"

namespace kelbo::shell {

std::string DownloadStartedText(std::string_view fileName, bool savedPage) {
    const std::string name(fileName);
    return savedPage ? "正在将网页保存为“" + name + "”，可在下载列表中查看"
                     : "已开始下载“" + name + "”，进度见下载列表";
}

std::string DownloadRefusedText(std::string_view fileName, std::string_view reason) {
    return "无法下载“" + std::string(fileName) + "”：" + std::string(reason);
}

AfterDownloadStart DecideAfterDownloadStart(const DownloadOrigin& origin) {
    AfterDownloadStart after;
    if (!origin.fromATab) return after;
    if (!origin.tabHasPage && origin.tabCount > 1) {
        after.closeTab = true;
        return after;
    }
    // What the user is typing stays; a tab in the background shows nothing.
    after.showCurrentPage = origin.current && !origin.addressBeingEdited;
    return after;
}

std::optional<std::string> QuitQuestion(int running) {
    if (running <= 0) return std::nullopt;
    // Appended, not "literal" + temporary: GCC 12 at -O3 warns falsely on that.
    std::string question = "还有";
    if (running == 1) {
        question += "一个下载";
    } else {
        question += ' ';
        question += std::to_string(running);
        question += " 个下载";
    }
    question += "没有完成。关闭浏览器会取消下载，已下载的部分将被删除。\n\n仍要关闭吗？";
    return question;
}

std::vector<std::string> LeftoverFiles(std::string_view finalPath) {
    const std::filesystem::path path(finalPath);
    if (!path.is_absolute() || !path.has_filename()) return {};
    const std::string partial = PartialFileName(finalPath);
    // The engine writes into its own file beside the partial one until the end.
    return {partial, partial + kEngineIntermediateSuffix};
}

}  // namespace kelbo::shell
