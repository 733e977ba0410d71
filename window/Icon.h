// An icon resource with all its pictures, as the backend draws it (a
// QIcon on Qt, an HICON on Win32). Copies share the pictures.
#pragma once

#include <memory>
#include <string>

class Icon {
public:
    struct Pictures; // the backend's
    Icon() = default;
    explicit Icon(std::shared_ptr<const Pictures> pictures)
        : m_pictures(std::move(pictures))
    {
    }

    // The icon resource id, its pictures and its drawing rendered at the
    // sizes they lack; a null icon when there is none.
    static Icon Load(int id);

    bool IsNull() const { return !m_pictures; }
    const Pictures *Get() const { return m_pictures.get(); }

private:
    std::shared_ptr<const Pictures> m_pictures;
};

// The string resource id in the user's language; empty when there is none.
std::string LoadStringResource(int id);
