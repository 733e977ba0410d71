/*
 * Appends the URLs it is handed to opened, in call order.
 */
#include "tests/support/gui/HelpRecorder.h"

void HelpRecorder::open(const QUrl &url)
{
    opened << url;
}
