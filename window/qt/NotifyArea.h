// Where the windows' notification-area icons go (DialogWindow::AddTrayIcon):
// the desktop's own area, or a host a test puts in its place.
#pragma once

class NotifyAreaHost;

// Where icons go from now on; null means the desktop's own area. Returns the
// previous host (null for the desktop's). Icons already added stay where
// they are until deleted.
NotifyAreaHost *SetNotifyAreaHost(NotifyAreaHost *host);
// Where icons go now: the host set, or the desktop's own area.
NotifyAreaHost &CurrentNotifyArea();
