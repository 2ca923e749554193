#include "browser/shell/app.h"

int main(int argc, char** argv) { return kelbo::shell::RunBrowser(argc, argv); }
