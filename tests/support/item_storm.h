#pragma once

#include <QString>

namespace kelbo::test {

// A product page turned hostile: for `ms` milliseconds it rewrites its address
// with a new item (from `firstItem` on) and its title ten times a millisecond.
inline QString ItemStormScript(int ms, qint64 firstItem) {
    return QStringLiteral(R"(
        (() => {
            let n = 0;
            const end = Date.now() + %1;
            const step = () => {
                for (let k = 0; k < 10; ++k) {
                    ++n;
                    try { history.replaceState(null, '', '?id=' + (%2 + n)); } catch (e) {}
                    document.title = 'item ' + n;
                }
                if (Date.now() < end) setTimeout(step, 1);
            };
            step();
            return true;
        })()
    )")
        .arg(ms)
        .arg(firstItem);
}

}  // namespace kelbo::test
