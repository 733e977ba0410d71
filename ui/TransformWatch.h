// Keeps the program answering while TransformFile runs on the window thread.
//
// Handed to TransformFile as its TransformProgress. Between buffers it lets
// the window system repaint and talk to the desktop; after half a second it
// opens CProgressDlg, modal and centred on the owner, and it stops the
// transform when the user cancels there. A transform that ends sooner shows
// nothing. From the first buffer on, user input to every window but the
// progress window is dropped (not queued), so the owner takes no second
// action while the file is open, nor one right after it. The destructor
// closes the progress window and lets input through again.
//
// Meanwhile the desktop is told that ending the session would cut the
// transform short; a session that ends anyway stops it at its next turn,
// as an ending signal does, and the program ends once the file is whole.
#pragma once

#include "coding/FileTransform.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CDialog;
class CProgressDlg;
class SessionWork;
class UserInputBlock;

class CTransformWatch : public TransformProgress {
public:
    // Milliseconds since the watch began; by default a steady clock started
    // with it. Tests hand in a clock they move on themselves.
    using Clock = std::function<std::int64_t()>;

    // owner: the window the transform runs for; fileName: shown in the
    // progress window (UTF-8).
    CTransformWatch(const CDialog &owner, std::string fileName, Clock clock = {});
    ~CTransformWatch() override;
    CTransformWatch(const CTransformWatch &) = delete;
    CTransformWatch &operator=(const CTransformWatch &) = delete;

    bool OnProgress(std::uint64_t done, std::uint64_t total) override;

    // Whether a transform is under way: an ending signal, or the end of
    // the desktop's session, then waits for the file to be undone or
    // replaced.
    static bool Watching() { return s_nWatching > 0; }

    // The progress window once it is open, else null.
    CProgressDlg *Dialog() const { return m_pDlg.get(); }

    static constexpr std::int64_t kShowAfterMs = 500;
    // The window system is answered at most this often, which keeps the
    // cost per buffer to a clock read.
    static constexpr std::int64_t kPumpEveryMs = 15;

private:
    static inline int s_nWatching = 0;
    const CDialog &m_owner;
    std::string m_strName;
    Clock m_clock;
    std::int64_t m_nLastPumpMs = 0;
    std::unique_ptr<SessionWork> m_pSession;
    std::unique_ptr<UserInputBlock> m_pBlocker;
    std::unique_ptr<CProgressDlg> m_pDlg;
};
