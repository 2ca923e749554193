"""Walks an application's windows through AT-SPI, as a screen reader would,
and fails when a control has no Chinese name. Usage: atspi_walk.py APP_NAME"""
import sys
import time

import pyatspi

CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU, pyatspi.ROLE_PROGRESS_BAR,
    pyatspi.ROLE_LIST, pyatspi.ROLE_TREE, pyatspi.ROLE_TABLE, pyatspi.ROLE_LINK,
}
# A web page's own content is the page's business.
PAGES = {pyatspi.ROLE_DOCUMENT_WEB, pyatspi.ROLE_DOCUMENT_FRAME}


def chinese(text):
    return any("\u4e00" <= c <= "\u9fff" for c in text or "")


def application(name, seconds):
    end = time.time() + seconds
    while time.time() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name and app.childCount > 0:
                return app
        time.sleep(0.5)
    return None


def walk(node, path, found, counts):
    try:
        role = node.getRole()
        states = node.getState()
        name = node.name
    except Exception:  # the control went away meanwhile
        return
    if not states.contains(pyatspi.STATE_SHOWING) or role in PAGES:
        return
    if role in CONTROLS:
        counts[0] += 1
        # A tab is named by its page's title, whatever its language; Qt names
        # a combo box by its value and its field by the name.
        if role == pyatspi.ROLE_PAGE_TAB:
            named = bool((name or "").strip())
        elif role == pyatspi.ROLE_COMBO_BOX:
            named = True
        else:
            named = chinese(name)
        if not named:
            found.append("%s %s: %r" % (path, node.getRoleName(), name))
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            walk(child, "%s/%d" % (path, index), found, counts)


def main():
    app = application(sys.argv[1], 120)
    if app is None:
        print("FAIL: %s did not appear on the accessibility bus" % sys.argv[1])
        return 1
    # The toolbar and the first tab are there once the window shows its page.
    time.sleep(8)
    found, counts = [], [0]
    walk(app, "", found, counts)
    print("%d controls walked" % counts[0])
    if counts[0] < 20:
        print("FAIL: too few controls: the window's were not reached")
        return 1
    for line in found:
        print("unnamed: " + line)
    return 1 if found else 0


sys.exit(main())
