#pragma once

// Design bounds of the main window's controls: the window as it is drawn
// before the first resize. Toolbar controls are relative to Img_top.
namespace kelbo::shell {

struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int Right() const { return left + width; }
    bool operator==(const Bounds&) const = default;
};

namespace design {

inline constexpr int kClientWidth = 964;
inline constexpr int kClientHeight = 576;

// On the window.
inline constexpr Bounds L_State{32, 512, 6, 12};
inline constexpr Bounds Page_IE{16, 88, 809, 425};
inline constexpr Bounds Img_top{0, 40, 857, 60};
inline constexpr Bounds B_AddTab{792, 88, 31, 31};

// First toolbar row.
inline constexpr Bounds B_IEBack{7, 0, 35, 37};
inline constexpr Bounds B_IEQJ{41, 4, 36, 28};
inline constexpr Bounds B_IESX{82, 4, 34, 28};
inline constexpr Bounds B_IEPageHome{120, 4, 29, 28};
inline constexpr Bounds E_Addr{224, 4, 120, 20};
inline constexpr Bounds B_GoIE{789, 4, 29, 27};
inline constexpr Bounds B_IEKbx{538, 4, 65, 27};
inline constexpr Bounds B_Fenxiang{602, 4, 68, 27};
inline constexpr Bounds B_UserCenter{672, 4, 69, 27};
inline constexpr Bounds B_Meun{744, 4, 46, 27};

// Second toolbar row: the shortcut sites.
inline constexpr Bounds B_Taofx{34, 35, 74, 22};
inline constexpr Bounds B_360buy{110, 35, 74, 22};
inline constexpr Bounds B_dangdang{186, 35, 65, 22};
inline constexpr Bounds B_Fkshop{254, 35, 74, 22};
inline constexpr Bounds B_Tangou{330, 35, 74, 22};
inline constexpr Bounds B_Kaidi{418, 35, 74, 22};
inline constexpr Bounds B_dyp{494, 35, 74, 22};
inline constexpr Bounds B_Sjcz{570, 35, 74, 22};
inline constexpr Bounds B_djd{646, 35, 62, 22};
inline constexpr Bounds b_djp{710, 35, 62, 22};

// Laid out with the window's width: the first row's buttons right of the
// address bar and the second row's last five sites keep these distances to the
// right edge; the address bar takes what the first row leaves.
inline constexpr int kToolbarRightMargin = 5;
inline constexpr int kShortcutRowRightMargin = 2;
inline constexpr Bounds E_AddrLaidOut{155, 4, 0, 27};

// A tab sheet's hint bar.
inline constexpr int kHintBarHeight = 26;

}  // namespace design
}  // namespace kelbo::shell
