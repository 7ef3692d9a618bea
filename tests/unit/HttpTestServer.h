// A small HTTP server on 127.0.0.1 for network tests: it answers each
// request from a handler, counts connections and requests, and can stay
// silent or send its answer a byte at a time, to stand for a server that
// stalls. One connection at a time on its own thread; every answer closes
// the connection.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <csignal>
#include <functional>

namespace httptest
{
struct Reply
{
    enum class Pace
    {
        whole,       // the answer at once
        silent,      // the request is read, nothing is sent
        byteASecond, // the whole answer, status line included, one byte a second
        slowBody     // headers at once, then the body in 20-byte pieces every 100 ms
    };

    int status = 200;
    juce::String body;
    juce::String location; // a Location header when not empty
    Pace pace = Pace::whole;
};

class Server : private juce::Thread
{
public:
    explicit Server (std::function<Reply (const juce::String& path)> handlerToUse)
        : juce::Thread ("http test server")
        , handler (std::move (handlerToUse))
    {
        // A write to a client that hung up would end the test program.
        std::signal (SIGPIPE, SIG_IGN);
        if (listener.createListener (0, "127.0.0.1"))
            port = listener.getBoundPort();
        startThread();
    }

    ~Server() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (10000);
    }

    [[nodiscard]] juce::String baseUrl() const { return "http://127.0.0.1:" + juce::String (port); }

    std::atomic<int> connections{ 0 }; // accepted
    std::atomic<int> requests{ 0 };    // request heads read
    std::atomic<int> bytesSent{ 0 };

    // Waits until `count` reaches `atLeast`; false after the time-out.
    static bool waitFor (const std::atomic<int>& count, int atLeast, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
        while (count.load() < atLeast)
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::Thread::sleep (5);
        }
        return true;
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                continue;
            ++connections;
            serve (*client);
        }
    }

    void serve (juce::StreamingSocket& client)
    {
        const auto path = readRequestPath (client);
        if (path.isEmpty())
            return;
        ++requests;

        const auto reply = handler (path);
        juce::String head;
        head << "HTTP/1.1 " << reply.status << " Test\r\n";
        if (reply.location.isNotEmpty())
            head << "Location: " << reply.location << "\r\n";
        head << "Content-Type: application/json\r\n";
        if (reply.pace != Reply::Pace::slowBody)
            head << "Content-Length: " << static_cast<int> (reply.body.getNumBytesAsUTF8()) << "\r\n";
        head << "Connection: close\r\n\r\n";

        switch (reply.pace)
        {
            case Reply::Pace::whole:
                send (client, head + reply.body);
                break;
            case Reply::Pace::silent:
                holdUntilClosed (client, {}, 0, 0);
                break;
            case Reply::Pace::byteASecond:
                holdUntilClosed (client, head + reply.body, 1, 1000);
                break;
            case Reply::Pace::slowBody:
                send (client, head);
                holdUntilClosed (client, reply.body, 20, 100);
                break;
        }
    }

    // Sends `text` in pieces of `piece` bytes every `everyMs` (all of it when
    // piece is 0) and then waits, until the client hangs up or the server
    // stops.
    void holdUntilClosed (juce::StreamingSocket& client, const juce::String& text, int piece, int everyMs)
    {
        const auto* data = text.toRawUTF8();
        const auto size = static_cast<int> (text.getNumBytesAsUTF8());
        int sent = 0;
        while (! threadShouldExit())
        {
            if (piece > 0 && sent < size)
            {
                const int n = std::min (piece, size - sent);
                if (client.write (data + sent, n) != n)
                    return;
                sent += n;
                bytesSent += n;
            }
            // A readable socket whose read gives nothing: the client closed it.
            const int waitMs = piece > 0 ? everyMs : 50;
            if (client.waitUntilReady (true, waitMs) == 1)
            {
                char scratch[256];
                if (client.read (scratch, sizeof scratch, false) <= 0)
                    return;
            }
        }
    }

    void send (juce::StreamingSocket& client, const juce::String& text)
    {
        const auto size = static_cast<int> (text.getNumBytesAsUTF8());
        if (client.write (text.toRawUTF8(), size) == size)
            bytesSent += size;
    }

    // The path of a GET request, or "" when the client sent no request head.
    static juce::String readRequestPath (juce::StreamingSocket& client)
    {
        juce::MemoryBlock head;
        while (! head.toString().contains ("\r\n\r\n"))
        {
            if (client.waitUntilReady (true, 5000) != 1)
                return {};
            char buffer[512];
            const int n = client.read (buffer, sizeof buffer, false);
            if (n <= 0)
                return {};
            head.append (buffer, static_cast<size_t> (n));
        }
        return head.toString().fromFirstOccurrenceOf ("GET ", false, false).upToFirstOccurrenceOf (" ", false, false);
    }

    std::function<Reply (const juce::String&)> handler;
    juce::StreamingSocket listener;
    int port = 0;
};
} // namespace httptest
