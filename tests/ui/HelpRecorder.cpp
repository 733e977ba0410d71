/*
 * Keeps the URLs passed to it in call order, opening nothing.
 */
#include "HelpRecorder.h"

void HelpRecorder::open(const QUrl &url)
{
    opened << url;
}
