#pragma once

#include "browser/shell/tabs/page_control.h"

namespace kelbo::shell {

class ActionRegistry;

// The page through the print dialog, to a printer or a file.
void PrintPage(TWebView* browser);
// Asks where, then saves the page there as PDF.
void AskAndSavePdf(TWebView* browser);

// Ctrl+P prints the current page, Ctrl+S saves it as PDF.
void RegisterPrintActions(ActionRegistry& actions, CurrentBrowser current);

}  // namespace kelbo::shell
