#pragma once

#include "browser/shell/core/logic/design.h"

namespace kelbo::shell {

// Where FormResize puts the laid-out controls for a client size. Controls not
// named here keep their design bounds; B_AddTab's left comes from the tab row.
struct FormLayout {
    Bounds Img_top;
    Bounds Page_IE;
    Bounds E_Addr;
    Bounds B_GoIE;
    Bounds B_IEKbx;
    Bounds B_Fenxiang;
    Bounds B_UserCenter;
    Bounds B_Meun;
    Bounds L_State;
    Bounds B_Kaidi;
    Bounds B_dyp;
    Bounds B_Sjcz;
    Bounds B_djd;
    Bounds b_djp;
    int B_AddTabTop = 0;
};

FormLayout ComputeFormLayout(int clientWidth, int clientHeight);

}  // namespace kelbo::shell
