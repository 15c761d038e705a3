// A pane that shows a page of a long listing in a list box with a scroll bar
// of its own: the window routes the keys at the list's edges, the wheel and
// the scroll bar to it.
#pragma once

#include <windows.h>

class ScrollingPane {
public:
    virtual ~ScrollingPane() = default;
    virtual int listId() const = 0;
    virtual int scrollBarId() const = 0;
    virtual int pageLines() const = 0;
    virtual void scroll(int lines) = 0;
    // The scroll bar's thumb, its first and last place.
    virtual void scrollTo(int position) = 0;
    virtual int lastScrollPosition() const = 0;
};
