#pragma once

#include "TolvaCore/Nearby/FileServer/HttpFileServer.h"

#include "Support/EventLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace NearbyTest {

// Options serving `folder` on a port the system chooses.
inline Tolva::FileServer::HttpFileServer::Options servingOptions(const QString& folder)
{
    Tolva::FileServer::HttpFileServer::Options options;
    options.port = 0;
    options.libraryFolder = [folder]() -> std::optional<QString> { return folder; };
    return options;
}

// Makes a server and starts its run, spinning the main thread's event loop until it is told.
inline void startServing(const Tolva::FileServer::HttpFileServer::Options& options,
                         std::unique_ptr<Tolva::FileServer::HttpFileServer>& server, Tolva::FileServer::HttpFileServer::Running& running)
{
    server = std::make_unique<Tolva::FileServer::HttpFileServer>(options);
    std::optional<std::optional<Tolva::FileServer::HttpFileServer::Running>> started;
    server->start([&](std::optional<Tolva::FileServer::HttpFileServer::Running> run) { started = run; });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return started.has_value(); }));
    ASSERT_TRUE(*started);
    running = **started;
}

// A GET of `path` below the run's token.
inline QByteArray getRequest(const QString& token, const QString& path, const QByteArray& extra = {})
{
    return "GET /" + token.toUtf8() + path.toUtf8() + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n";
}

} // namespace NearbyTest
