/*
 * Builds and runs a tab's context menu over a TPageControl. The control's MenuRequested signal
 * calls Show, which builds a fresh menu through MenuFor and runs it at the click point. Each row
 * holds the tab page itself. When a row is triggered, Run looks that page's index up again and
 * then reloads it, duplicates it or reopens a closed tab through the window's callbacks, or closes
 * the tabs that TabsClosedBy lists.
 */
#include "browser/shell/tabs/tab_menu.h"

#include <QMenu>
#include <QPointer>

#include "browser/shell/tabs/page_control.h"
#include "browser/shell/tabs/web_page.h"

namespace kelbo::shell {

TTabMenu::TTabMenu(TPageControl* tabs, WindowCommands commands)
    : QObject(tabs), tabs_(tabs), commands_(std::move(commands)) {
    connect(tabs_, &TPageControl::MenuRequested, this, &TTabMenu::Show);
}

std::unique_ptr<QMenu> TTabMenu::MenuFor(int index) {
    auto menu = std::make_unique<QMenu>(tabs_);
    const int count = tabs_->PageCount();
    // Enabled is decided once, when the menu is built. With 3 tabs and index 2, close-right is off
    // because 2 + 1 < 3 is false; with a single tab, close-others is off.
    const struct {
        const char* name;
        const char* caption;
        TabCommand command;
        bool enabled;
    } rows[] = {
        {"N_TabReload", "重新加载", TabCommand::Reload, true},
        {"N_TabDuplicate", "复制标签页", TabCommand::Duplicate, true},
        {"N_TabClose", "关闭标签页", TabCommand::Close, true},
        {"N_TabCloseOthers", "关闭其他标签页", TabCommand::CloseOthers, count > 1},
        {"N_TabCloseRight", "关闭右侧标签页", TabCommand::CloseRight, index + 1 < count},
        {"N_TabReopenClosed", "恢复关闭的标签页", TabCommand::ReopenClosed, true},
    };
    for (const auto& row : rows) {
        if (row.command == TabCommand::ReopenClosed) menu->addSeparator();
        QAction* item = menu->addAction(QString::fromUtf8(row.caption));
        item->setObjectName(QLatin1String(row.name));
        item->setEnabled(row.enabled);
        // The tab by itself, not its index: the row may change while the menu is open.
        const QPointer<TTabSheet> sheet(tabs_->Page(index));
        connect(item, &QAction::triggered, this, [this, sheet, command = row.command] {
            if (sheet) Run(command, tabs_->IndexOf(sheet));
        });
    }
    return menu;
}

void TTabMenu::Run(TabCommand command, int index) {
    TTabSheet* sheet = tabs_->Page(index);
    // An index with no page does nothing; an empty window callback leaves its row without effect.
    if (sheet == nullptr) return;
    switch (command) {
        case TabCommand::Reload:
            if (TWebView* browser = sheet->Browser()) browser->reload();
            return;
        case TabCommand::Duplicate:
            if (commands_.duplicate) commands_.duplicate(sheet);
            return;
        case TabCommand::ReopenClosed:
            if (commands_.reopenClosed) commands_.reopenClosed();
            return;
        default:
            // The other commands only close tabs, each index TabsClosedBy returns in the order
            // given.
            for (const int closing : TabsClosedBy(command, index, tabs_->PageCount())) {
                tabs_->ClosePage(closing);
            }
    }
}

// exec blocks until the menu closes; the temporary unique_ptr then deletes it.
void TTabMenu::Show(int index, const QPoint& at) { MenuFor(index)->exec(at); }

}  // namespace kelbo::shell
