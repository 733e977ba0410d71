/*
 * Holds a borrowed host pointer: the caller keeps the host alive until another or null replaces
 * it.
 */
#include "window/qt/NotifyArea.h"

#include "window/qt/NotifyAreaHost.h"

#include <utility>

namespace {

NotifyAreaHost *g_host = nullptr;

} // namespace

NotifyAreaHost *SetNotifyAreaHost(NotifyAreaHost *host)
{
    return std::exchange(g_host, host);
}

NotifyAreaHost &CurrentNotifyArea()
{
    return g_host ? *g_host : DesktopNotifyArea();
}
