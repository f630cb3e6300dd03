// FFmpeg as an independent peer: its ASF demuxer, MPEG-4 and G.726 decoders
// must take the live stream exactly as the simulator serves it.
#include "sim_test_util.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>

namespace kestrova::sim::test {
namespace {

struct ShellRun {
    int status = -1;
    std::string output; // stdout and stderr together
};

ShellRun Shell(const std::string& command) {
    ShellRun run;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        run.output.append(buf, n);
    run.status = ::pclose(pipe);
    return run;
}

class FfmpegPeerTest : public ::testing::Test {
protected:
    void Start(SimOptions o) {
        sim_ = std::make_unique<CameraSimulator>(o);
        std::string error;
        ASSERT_TRUE(sim_->Start(&error)) << error;
        url_ = "http://admin:admin@127.0.0.1:" + std::to_string(sim_->Port()) + "/img/video.asf";
    }
    std::unique_ptr<CameraSimulator> sim_;
    std::string url_;
};

TEST_F(FfmpegPeerTest, ProbeListsMpeg4VideoOfTheSizeAndG726Audio) {
    SimOptions o;
    o.width = 352;
    o.height = 288;
    o.fps = 25;
    o.audioBits = 2;
    Start(o);
    const ShellRun probe = Shell("timeout 20 ffprobe -v error -show_entries "
                                 "stream=codec_name,width,height,sample_rate,channels,bit_rate "
                                 "-of compact=nk=0 '" +
                                 url_ + "'");
    ASSERT_EQ(probe.status, 0) << probe.output;
    EXPECT_NE(probe.output.find("codec_name=mpeg4|width=352|height=288"), std::string::npos)
        << probe.output;
    EXPECT_NE(probe.output.find("codec_name=adpcm_g726|sample_rate=8000|channels=1"),
              std::string::npos)
        << probe.output;
    // 2 bits per sample at 8000 Hz: the code size came through.
    EXPECT_NE(probe.output.find("bit_rate=16000"), std::string::npos) << probe.output;
}

TEST_F(FfmpegPeerTest, ThreeSecondsDecodeWithoutErrors) {
    SimOptions o;
    o.fps = 15;
    o.gop = 15;
    o.fourMv = true;
    Start(o);
    // framecrc lists every decoded frame per stream; -v error prints any decoder complaint.
    const ShellRun run =
        Shell("timeout 30 ffmpeg -nostdin -v error -t 3 -i '" + url_ + "' -f framecrc -");
    ASSERT_EQ(run.status, 0) << run.output.substr(0, 2000);
    std::map<int, int> perStream;
    std::string errors;
    size_t pos = 0;
    while (pos < run.output.size()) {
        const size_t end = run.output.find('\n', pos);
        const std::string line = run.output.substr(pos, end - pos);
        pos = end == std::string::npos ? run.output.size() : end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        int stream = -1;
        if (std::sscanf(line.c_str(), "%d,", &stream) == 1)
            ++perStream[stream];
        else
            errors += line + "\n";
    }
    EXPECT_EQ(errors, "");
    EXPECT_GE(perStream[0], 40); // 3 s at 15 frames per second
    EXPECT_GE(perStream[1], 20); // decoded audio frames
}

} // namespace
} // namespace kestrova::sim::test
