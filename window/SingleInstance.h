// One running instance of the program per user and name: a later start
// hands its request (a file, or nothing) to the running one and ends. The
// running one answers as soon as it has the request and only then acts on
// it, so the later start ends at once even while the running one is busy.
// Requests from another user's processes are never read.
#pragma once

#include <functional>
#include <memory>
#include <string>

class InstanceServer;

class SingleInstance {
public:
    enum class Start {
        First, // none ran: this one now serves later starts
        Alone, // nowhere private to meet: runs without looking for others
        Handed, // the running instance has the request: this one should end
        NoAnswer, // one runs, but did not take the request
    };

    explicit SingleInstance(const std::string &name);
    ~SingleInstance(); // stops listening, then lets go

    // Needs the window system. request: the absolute path of a file to
    // choose, as the bytes of its name, or empty. Says in whyNot (UTF-8)
    // why the result is Alone or NoAnswer.
    Start Begin(const std::string &request, std::string *whyNot = nullptr);

    // From now on each later start's request arrives here: file is empty or
    // an absolute path, byte for byte as the later start had it.
    void OnRequested(std::function<void(const std::string &file)> handler);

    InstanceServer &Server() const { return *m_pServer; } // the backend's

private:
    std::unique_ptr<InstanceServer> m_pServer;
};
