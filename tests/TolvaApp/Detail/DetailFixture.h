#pragma once

#include "FakeDetailActions.h"

#include "Tolva/Detail/DetailContext.h"

#include "TolvaCore/Artwork/ArtworkEvents.h"
#include "TolvaCore/Import/FolderPullEvents.h"
#include "TolvaCore/Library/Changes/LibraryEvents.h"

#include "TolvaUI/Cells/ArtworkProvider.h"

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <deque>

namespace DetailTesting {

// Answers artwork requests when the test says so, with the image it chooses.
class HeldArtwork final : public Tolva::ArtworkProvider {
public:
    std::vector<Completion> waiting;
    std::unique_ptr<Tolva::PendingArtwork> requestArtwork(const Tolva::MediaEntityPtr&, const QSizeF&, Completion completion) override
    {
        waiting.push_back(std::move(completion));
        return nullptr;
    }
    void answer(const QImage& image)
    {
        auto answers = std::move(waiting);
        waiting.clear();
        for (auto& completion : answers)
            completion(image);
    }
};

// A page's world: virtual time, workers that run when the test says, recorded actions, held artwork and
// the routes a window would give.
class DetailFixture : public ::testing::Test {
protected:
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    std::deque<std::function<void()>> jobs;
    std::shared_ptr<FakeDetailActions> actions = std::make_shared<FakeDetailActions>();
    std::shared_ptr<HeldArtwork> artwork = std::make_shared<HeldArtwork>();
    std::vector<QWidget*> pushed;
    std::vector<Tolva::AlbumPtr> openedAlbums;
    Tolva::LibraryEvents libraryEvents; // the library the pages follow
    Tolva::FolderPullEvents folderPulls; // the pulls of folder sources they follow
    Tolva::ArtworkEvents artworkEvents;  // stale artwork they load again

    Tolva::DetailContext context()
    {
        Tolva::DetailContext made;
        made.actions = actions;
        made.artwork = artwork;
        made.inBackground = [this](std::function<void()> work) { jobs.push_back(std::move(work)); };
        made.window.routes.push = [this](QWidget* page) { pushed.push_back(page); };
        made.window.routes.openAlbum = [this](const Tolva::AlbumPtr& album) { openedAlbums.push_back(album); };
        made.libraryEvents = &libraryEvents;
        made.window.folderPulls = &folderPulls;
        made.window.artworkEvents = &artworkEvents;
        return made;
    }

    // Runs the workers' jobs and what they hand back to the GUI thread, until nothing is left.
    void settle()
    {
        for (int round = 0; round < 8 && (!jobs.empty() || time.pendingCount() > 0); ++round) {
            while (!jobs.empty()) {
                auto job = std::move(jobs.front());
                jobs.pop_front();
                job();
            }
            time.runPending();
        }
    }

    void TearDown() override
    {
        for (QWidget* page : pushed)
            delete page;
    }
};

} // namespace DetailTesting
