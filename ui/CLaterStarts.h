// Later starts of the program, served by its main window: each brings the
// window back (out of the tray too, as the tray click does) and raises it,
// then chooses the file it names, if any. While a transform runs, requests
// wait for its end: the selection must not change under the transform.
#pragma once

#include "window/MessageLoop.h"

#include <string>
#include <vector>

class CCipherDlg;
class SingleInstance;

class CLaterStarts {
public:
    CLaterStarts(SingleInstance &instance, CCipherDlg &window);

    // file: an absolute path (the bytes of its name), or empty.
    void Serve(const std::string &file);

    static constexpr int kRetryMs = 100; // how often a waiting request looks again

private:
    void ServeWaiting();

    CCipherDlg &m_window;
    std::vector<std::string> m_waiting; // in the order they came
    CTimer m_retry;
};
