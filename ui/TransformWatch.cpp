#include "ui/TransformWatch.h"

#include "files/Interruption.h"
#include "l10n/Translate.h"
#include "ui/ProgressDlg.h"
#include "window/MessageLoop.h"

#include <utility>

CTransformWatch::CTransformWatch(const CDialog &owner, std::string fileName, Clock clock)
    : m_owner(owner)
    , m_strName(std::move(fileName))
    , m_clock(std::move(clock))
{
    m_pSession = std::make_unique<SessionWork>(m_owner,
        Tr("Encoding or decoding a file. Ending the session now stops it without damaging the file."));
    ++s_nWatching;
    if (!m_clock) {
        m_clock = [start = std::chrono::steady_clock::now()] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start)
                .count();
        };
    }
}

CTransformWatch::~CTransformWatch()
{
    if (m_pDlg)
        m_pDlg->ShowWindow(false);
    // Input that came in since the last buffer (during the final flush and
    // rename) is dropped too, instead of reaching the owner now.
    m_pBlocker.reset();
    m_pDlg.reset();
    --s_nWatching;
    // The file is undone or replaced by now, whole.
    if (const int signal = InterruptCame())
        EndByInterrupt(signal);
    if (SessionEnding())
        EndWithSession();
}

bool CTransformWatch::OnProgress(std::uint64_t done, std::uint64_t total)
{
    const std::int64_t now = m_clock();
    if (now - m_nLastPumpMs < kPumpEveryMs)
        return true;
    m_nLastPumpMs = now;
    // After an ending signal, or at the session's end, the file is undone,
    // and the program ends once it is (the destructor).
    if (InterruptCame() != 0 || SessionEnding())
        return false;

    // Installed only now: before the first buffer the transform may show a
    // message box of its own, which must take input.
    if (!m_pBlocker)
        m_pBlocker = std::make_unique<UserInputBlock>(m_owner);

    // No window for the last buffer: only the flush and the rename are left.
    if (!m_pDlg && now >= kShowAfterMs && done < total) {
        m_pDlg = std::make_unique<CProgressDlg>(m_owner, m_strName);
        m_pBlocker->Except(m_pDlg.get());
        m_pDlg->SetProgress(done, total);
        m_pDlg->ShowWindow(true);
    } else if (m_pDlg) {
        m_pDlg->SetProgress(done, total);
    }

    PumpMessages();
    return InterruptCame() == 0 && !SessionEnding() && !(m_pDlg && m_pDlg->IsCancelled());
}
