/* Drops files on an X window as a file manager does (XDND, version 5):
 * the drag enters at a point of the screen, moves there, is dropped, and
 * the names are given as text/uri-list when the target asks. Wine takes
 * such a drop on a window that accepts files as Explorer's WM_DROPFILES.
 * Prints "dropped" once the target says it is done; fails after 20 s.
 *
 *   xdnd-drop WINDOW X Y URI...     (X Y on the screen) */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static Display *dpy;
static Window source, target;

static void send(Atom type, long l1, long l2, long l3, long l4)
{
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)source;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(dpy, target, False, NoEventMask, &e);
    XFlush(dpy);
}

int main(int argc, char **argv)
{
    if (argc < 5) {
        fputs("usage: xdnd-drop WINDOW X Y URI...\n", stderr);
        return 2;
    }
    alarm(20);
    dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fputs("no display\n", stderr);
        return 1;
    }
    target = (Window)strtoul(argv[1], NULL, 0);
    const long x = atol(argv[2]), y = atol(argv[3]);
    char list[8192] = "";
    for (int i = 4; i < argc; ++i) {
        strncat(list, argv[i], sizeof list - strlen(list) - 3);
        strcat(list, "\r\n");
    }
    source = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(dpy, "XdndSelection", False);
    const Atom enter = XInternAtom(dpy, "XdndEnter", False);
    const Atom position = XInternAtom(dpy, "XdndPosition", False);
    const Atom status = XInternAtom(dpy, "XdndStatus", False);
    const Atom drop = XInternAtom(dpy, "XdndDrop", False);
    const Atom finished = XInternAtom(dpy, "XdndFinished", False);
    const Atom copy = XInternAtom(dpy, "XdndActionCopy", False);
    const Atom uriList = XInternAtom(dpy, "text/uri-list", False);
    XSetSelectionOwner(dpy, selection, source, CurrentTime);
    send(enter, 5L << 24, (long)uriList, None, None);
    send(position, 0, (x << 16) | y, CurrentTime, (long)copy);
    int dropped = 0;
    for (;;) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == SelectionRequest) {
            XSelectionRequestEvent *r = &e.xselectionrequest;
            XEvent answer;
            memset(&answer, 0, sizeof answer);
            answer.xselection.type = SelectionNotify;
            answer.xselection.requestor = r->requestor;
            answer.xselection.selection = r->selection;
            answer.xselection.target = r->target;
            answer.xselection.time = r->time;
            answer.xselection.property = None;
            if (r->target == uriList) {
                const Atom property = r->property != None ? r->property : r->target;
                XChangeProperty(dpy, r->requestor, property, uriList, 8, PropModeReplace,
                    (const unsigned char *)list, (int)strlen(list));
                answer.xselection.property = property;
            }
            XSendEvent(dpy, r->requestor, False, NoEventMask, &answer);
            XFlush(dpy);
        } else if (e.type == ClientMessage && e.xclient.message_type == status && !dropped) {
            if (!(e.xclient.data.l[1] & 1)) {
                fputs("the window does not take the drop\n", stderr);
                return 1;
            }
            send(drop, 0, CurrentTime, 0, 0);
            dropped = 1;
        } else if (e.type == ClientMessage && e.xclient.message_type == finished) {
            puts("dropped");
            return 0;
        }
    }
}
