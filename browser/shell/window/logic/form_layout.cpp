#include "browser/shell/window/logic/form_layout.h"

namespace kelbo::shell {

namespace {

Bounds At(Bounds design, int left) {
    design.left = left;
    return design;
}

}  // namespace

FormLayout ComputeFormLayout(int clientWidth, int clientHeight) {
    namespace d = design;
    FormLayout l;
    l.Img_top = {0, 0, clientWidth, 60};
    l.Page_IE = {0, 60, clientWidth, clientHeight - 85};
    l.E_Addr = {155, 4, clientWidth - 445, 27};
    // The one-pixel overlaps and the 0/7/3 gaps belong to the artwork.
    l.B_GoIE = At(d::B_GoIE, l.E_Addr.Right() - 1);
    l.B_IEKbx = At(d::B_IEKbx, l.B_GoIE.Right() - 1);
    l.B_Fenxiang = At(d::B_Fenxiang, l.B_IEKbx.Right());
    l.B_UserCenter = At(d::B_UserCenter, l.B_Fenxiang.Right() + 7);
    l.B_Meun = At(d::B_Meun, l.B_UserCenter.Right() + 3);
    l.L_State = d::L_State;
    l.L_State.left = 2;
    l.L_State.top = clientHeight - 20;
    l.B_Kaidi = At(d::B_Kaidi, clientWidth - 360);
    l.B_dyp = At(d::B_dyp, l.B_Kaidi.Right() + 3);
    l.B_Sjcz = At(d::B_Sjcz, l.B_dyp.Right() + 3);
    l.B_djd = At(d::B_djd, l.B_Sjcz.Right() + 3);
    l.b_djp = At(d::b_djp, l.B_djd.Right() + 3);
    l.B_AddTabTop = l.Page_IE.top;
    return l;
}

}  // namespace kelbo::shell
