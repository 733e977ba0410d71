// The session's end on Win32 (SessionEnd.cpp), as the main thread's
// windows report it: they answer WM_QUERYENDSESSION with TRUE and pass
// WM_ENDSESSION on here.
#pragma once

// ending: WM_ENDSESSION's wParam; false when the end was called off.
void SessionEndCame(bool ending);

// Whether a SessionWork lives.
bool SessionWorkUnderWay();
