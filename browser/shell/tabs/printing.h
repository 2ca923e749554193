#pragma once

namespace kelbo::shell {

class TWebView;

// The page through the print dialog, to a printer or a file.
void PrintPage(TWebView* browser);
// Asks where, then saves the page there as PDF.
void AskAndSavePdf(TWebView* browser);

}  // namespace kelbo::shell
