#include "Studio/Studio.h"
#include "catalog/EffectCatalog.h"
#include "model/ProjectJSON.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <sstream>

namespace velmo {
namespace {

namespace fs = std::filesystem;

struct FileFixture : ::testing::Test {
    fs::path folder;

    void SetUp() override {
        folder = fs::temp_directory_path() / ("velmo-files-" + makeUUID());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    static Project song(std::string name) {
        Project p(std::move(name), 100);
        Track t(p.makeId("t"), "Keys", 0, SynthPatch());
        t.clips.push_back(Clip{p.makeId("c"), "Intro", 0, 8, NoteList{{60, 0, 1, 0.7}}});
        p.tracks.push_back(t);
        return p;
    }

    static std::string contents(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FileFixture, SaveWritesTheFileAndNamesAnUntitledProject) {
    Studio studio(song("Untitled"));
    const fs::path path = folder / "Tune.velmo.json";
    studio.save(path);

    EXPECT_EQ(decodeProjectFile(contents(path)).project.name, "Tune.velmo") << "the file holds the name it gave";
    EXPECT_EQ(studio.project().name, "Tune.velmo") << "only the last extension goes";
    EXPECT_TRUE(studio.canUndo()) << "the rename is an undo step";
    EXPECT_EQ(studio.fileURL(), path);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"Tune.velmo.json"}) << "no temporary file is left";

    Studio lower(song("demo"));
    lower.save(folder / "x.json");
    EXPECT_EQ(lower.project().name, "demo") << "the comparison is exact";
    EXPECT_FALSE(lower.canUndo());
}

TEST_F(FileFixture, FailedSaveKeepsTheOldFileAndState) {
    Studio studio(song("Mine"));
    const fs::path path = folder / "keep.velmo.json";
    studio.save(path);
    const std::string before = contents(path);
    studio.mutate([](Project& p) { p.tempo = 140; });

    // The target is a folder: the rename fails after the temporary file was written.
    const fs::path blocked = folder / "blocked.velmo.json";
    fs::create_directory(blocked);
    EXPECT_THROW(studio.save(blocked), StudioError);
    EXPECT_EQ(studio.fileURL(), path);
    EXPECT_EQ(contents(path), before);

    // A folder that does not exist.
    try {
        studio.save(folder / "missing" / "x.velmo.json");
        ADD_FAILURE() << "saving into a missing folder succeeded";
    } catch (const StudioError& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"blocked.velmo.json", "keep.velmo.json"}));
}

TEST_F(FileFixture, SaveReplacesOnlyProjectFilesKeepingModeAndLinks) {
    Studio studio(song("Mine"));
    const fs::path text = folder / "notes.txt";
    std::ofstream(text) << "dear diary";
    const fs::path other = folder / "package.json";
    std::ofstream(other) << "{\"name\": \"x\", \"version\": \"1.0\"}";
    for (const fs::path& path : {text, other}) {
        try {
            studio.save(path);
            ADD_FAILURE() << "saved over " << path;
        } catch (const StudioError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Will not replace " + path.string() + ": it is not a Velmo project file. Choose another file name.");
        }
    }
    EXPECT_EQ(contents(text), "dear diary");
    EXPECT_FALSE(studio.fileURL().has_value());

    // A project file keeps its permission bits, and a link keeps pointing at the file it names.
    const fs::path real = folder / "real.velmo.json";
    studio.save(real);
    const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(real, ownerOnly);
    const fs::path link = folder / "link.velmo.json";
    fs::create_symlink("real.velmo.json", link);
    studio.mutate([](Project& p) { p.tempo = 77; });
    studio.save(link);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(decodeProjectFile(contents(real)).project.tempo, 77);
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, ownerOnly);

    // What a killed save left goes with the next save in the folder; a live writer's file stays.
    const fs::path stale = folder / ".real.velmo.json.velmo-tmp-Ab12Cd";
    const fs::path live = folder / ".mix.wav.velmo-tmp-Ef34Gh";
    for (const fs::path& path : {stale, live}) {
        std::ofstream(path) << "half";
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    const int writer = ::open(live.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    studio.save(real);
    ::close(writer);
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{".mix.wav.velmo-tmp-Ef34Gh", "link.velmo.json", "notes.txt",
                                                         "package.json", "real.velmo.json"}));
}

TEST_F(FileFixture, OpenReadsOnlyRegularFilesOfBoundedSize) {
    Studio studio(song("Mine"));
    studio.mutate([](Project& p) { p.tempo = 90; });
    const Project before = studio.project();

    const fs::path fifo = folder / "pipe.velmo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path zero = folder / "zero.velmo.json";
    fs::create_symlink("/dev/zero", zero);
    const fs::path huge = folder / "huge.velmo.json";
    std::ofstream(huge).close();
    fs::resize_file(huge, (256u << 20) + 1);  // sparse: no disk space taken
    const fs::path key = folder / "id_ed25519";
    std::ofstream(key) << "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmU=\n";
    const std::vector<std::pair<fs::path, std::string>> cases{
        {fifo, "not a regular file"},
        {zero, "not a regular file"},
        {folder, "it is a folder"},
        {huge, "the file is larger than 256 MiB, the most a project file may be"},
        {key, "Not valid JSON text (line 1, column 2)"},
    };
    for (const auto& [path, reason] : cases) {
        try {
            studio.open(path);
            ADD_FAILURE() << "opened " << path;
        } catch (const StudioError& e) {
            EXPECT_EQ(std::string(e.what()), "Could not open " + path.string() + ": " + reason);
        }
    }
    EXPECT_EQ(studio.project(), before);
    EXPECT_TRUE(studio.canUndo());
}

TEST_F(FileFixture, OpenReplacesTheSongOrLeavesEverythingAsItWas) {
    Studio writer(song("Other"));
    writer.mutate([](Project& p) { p.tracks.push_back(Track(p.makeId("t"), "Lead", 1, SynthPatch())); });
    const fs::path good = folder / "good.velmo.json";
    writer.save(good);

    const fs::path bad = folder / "bad.velmo.json";
    std::ofstream(bad) << "{\"name\": \"Broken\"}";

    Studio studio(song("Mine"));
    studio.mutate([](Project& p) { p.tempo = 90; });
    studio.mutate([](Project& p) { p.tempo = 91; });
    studio.undo();
    studio.mutate("vol", [](Project& p) { p.tracks.mut(0).volumeDb = -3; });
    const Project before = studio.project();

    try {
        studio.open(bad);
        ADD_FAILURE() << "a broken file opened";
    } catch (const StudioError& e) {
        EXPECT_EQ(std::string(e.what()), "Could not open " + bad.string() + ": Missing key \"tempo\" at the top level");
    }
    EXPECT_THROW(studio.open(folder / "absent.velmo.json"), StudioError);
    EXPECT_EQ(studio.project(), before);
    EXPECT_TRUE(studio.canUndo());
    EXPECT_FALSE(studio.fileURL().has_value());

    studio.open(good);
    EXPECT_EQ(studio.project(), writer.project());
    EXPECT_EQ(studio.fileURL(), good);
    EXPECT_EQ(studio.selectedTrackID(), "t1");
    EXPECT_EQ(studio.selectedClipID(), "c2");
    EXPECT_FALSE(studio.canUndo());
    studio.undo();
    EXPECT_EQ(studio.project(), writer.project()) << "after open, undo does nothing";
}

// A file an agent points at may hold any number JSON can: each comes back within the range the
// tools keep, so the song plays and every length prints.
TEST_F(FileFixture, OpenBringsEveryNumberWithinTheToolsRanges) {
    Project written = song("Wild");
    written.tracks.mut(0).effects.push_back(EffectCatalog::makeSlot("fx9", EffectKind::delay));
    written.tracks.mut(0).midiOut = MIDIRoute{"Synth", 1, false};
    written.tracks.mut(0).clips.mut(0).notes.push_back({62, 2, 1, 0.7});
    nlohmann::json file = toJSON(written);
    const std::string delayParam(EffectCatalog::specs(EffectKind::delay)[0].name);
    const EffectParamInfo& delaySpec = *EffectCatalog::spec(EffectKind::delay, delayParam);

    struct Case {
        std::string pointer;
        double value;
        std::function<double(const Project&)> read;
        double expected;
    };
    static constexpr auto track = [](const Project& p) -> const Track& { return p.tracks[0]; };
    const std::vector<Case> cases{
        {"/tempo", 1e9, [](const Project& p) { return p.tempo; }, 300},
        {"/masterVolumeDb", -1e308, [](const Project& p) { return p.masterVolumeDb; }, -60},
        {"/beatsPerBar", 1000, [](const Project& p) { return p.beatsPerBar; }, 16},
        {"/beatUnit", 3, [](const Project& p) { return p.beatUnit; }, 4},
        {"/loopStart", 1e308, [](const Project& p) { return p.loopStart; }, kFarthestBeat - 0.25},
        {"/loopEnd", -5, [](const Project& p) { return p.loopEnd; }, kFarthestBeat},
        {"/tracks/0/volumeDb", 1e308, [](const Project& p) { return track(p).volumeDb; }, 6},
        {"/tracks/0/pan", -7, [](const Project& p) { return track(p).pan; }, -1},
        {"/tracks/0/midiOut/channel", 99, [](const Project& p) { return track(p).midiOut->channel; }, 16},
        {"/tracks/0/patch/filter/cutoff", 1e308, [](const Project& p) { return track(p).patch.filter.cutoff; }, 20000},
        {"/tracks/0/effects/0/params/" + delayParam, -1e308,
         [&](const Project& p) { return track(p).effects[0].params.at(delayParam); }, delaySpec.min},
        {"/tracks/0/clips/0/start", 1e308, [](const Project& p) { return track(p).clips[0].start; }, kFarthestBeat},
        {"/tracks/0/clips/0/length", 1e308, [](const Project& p) { return track(p).clips[0].length; }, kFarthestBeat},
        // The first note starts last now: the notes are in order again.
        {"/tracks/0/clips/0/notes/0/start", 1e308, [](const Project& p) { return track(p).clips[0].notes[1].start; }, kFarthestBeat},
        {"/tracks/0/clips/0/notes/0/duration", 1e308, [](const Project& p) { return track(p).clips[0].notes[1].duration; }, kFarthestBeat},
        {"/tracks/0/clips/0/notes/0/velocity", -3, [](const Project& p) { return track(p).clips[0].notes[1].velocity; }, 0},
    };
    for (const Case& c : cases) file[nlohmann::json::json_pointer(c.pointer)] = c.value;
    const fs::path path = folder / "wild.velmo.json";
    std::ofstream(path) << file.dump();

    Studio studio(song("Mine"));
    const std::vector<std::string> warnings = studio.open(path);
    for (const Case& c : cases) EXPECT_EQ(c.read(studio.project()), c.expected) << c.pointer;
    EXPECT_EQ(warnings, std::vector<std::string>{std::to_string(cases.size()) +
                                                 " values were outside the range the tools allow and were brought "
                                                 "within it (positions and lengths within 100000 beats)."});
}

TEST_F(FileFixture, NewProjectClampsTempoAndForgetsHistory) {
    Studio studio(song("Mine"));
    studio.save(folder / "mine.velmo.json");
    studio.mutate([](Project& p) { p.tempo = 80; });
    studio.newProject("Fresh", 10);
    EXPECT_EQ(studio.project(), Project("Fresh", 20));
    EXPECT_FALSE(studio.canUndo());
    EXPECT_FALSE(studio.fileURL().has_value());
    EXPECT_FALSE(studio.selectedTrackID().has_value());
    studio.newProject("Fast", 999);
    EXPECT_EQ(studio.project().tempo, 300);
}

} // namespace
} // namespace velmo
