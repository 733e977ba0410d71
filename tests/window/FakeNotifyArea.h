// A notification area that keeps its icons in a list, so that tests can see
// them and act on them with the mouse.
#pragma once

#include "window/qt/NotifyArea.h"
#include "window/qt/NotifyAreaHost.h"

#include <QIcon>
#include <QString>

#include <algorithm>
#include <memory>
#include <vector>

class FakeNotifyArea : public NotifyAreaHost {
public:
    struct Shown {
        QIcon icon;
        QString tip;
        MouseHandler onMouse;
    };

    bool available = true; // false: the desktop has no notification area
    int offered = 0; // icons offered, taken or not
    std::vector<Shown *> icons;

    std::unique_ptr<Icon> Add(const QIcon &icon, const QString &tip, MouseHandler onMouse) override
    {
        ++offered;
        if (!available)
            return nullptr;
        return std::make_unique<FakeIcon>(*this, Shown { icon, tip, std::move(onMouse) });
    }

    // The mouse over the one icon there is; false when there is none or
    // more than one.
    bool Mouse(TrayMouse mouse) const
    {
        if (icons.size() != 1)
            return false;
        icons.front()->onMouse(mouse);
        return true;
    }

private:
    class FakeIcon : public Icon {
    public:
        FakeIcon(FakeNotifyArea &area, Shown shown)
            : m_area(area)
            , m_shown(std::move(shown))
        {
            m_area.icons.push_back(&m_shown);
        }
        ~FakeIcon() override { std::erase(m_area.icons, &m_shown); }

    private:
        FakeNotifyArea &m_area;
        Shown m_shown;
    };
};

// Puts a fake in place of the desktop's area for the lifetime of a test.
class FakeNotifyAreaScope {
public:
    FakeNotifyAreaScope() { m_previous = SetNotifyAreaHost(&area); }
    ~FakeNotifyAreaScope() { SetNotifyAreaHost(m_previous); }
    FakeNotifyArea area;

private:
    NotifyAreaHost *m_previous;
};
