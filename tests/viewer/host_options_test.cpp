#include "host_options.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace kestrova::app {
namespace {

std::optional<HostOptions> Parse(const QStringList& args, std::string* error = nullptr) {
    std::string e;
    bool help = false;
    auto o = ParseHostOptions(args, e, help);
    if (error)
        *error = e;
    return o;
}

TEST(HostOptionsTest, OptionsAndTheCameraUrl) {
    auto o = Parse({"--headless", "--type", "jpeg", "--seconds", "2.5", "--snapshot", "s.jpg",
                    "--record", "r.asf", "--audio-wav", "a.wav", "--screenshot", "p.png", "--stats",
                    "--size", "640x480", "http://cam/img/mjpeg.cgi"});
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->headless);
    EXPECT_TRUE(o->stats);
    EXPECT_EQ(o->type, "jpeg");
    EXPECT_DOUBLE_EQ(o->seconds, 2.5);
    EXPECT_EQ(o->snapshot, "s.jpg");
    EXPECT_EQ(o->record, "r.asf");
    EXPECT_EQ(o->audioWav, "a.wav");
    EXPECT_EQ(o->screenshot, "p.png");
    EXPECT_EQ(o->width, 640);
    EXPECT_EQ(o->height, 480);
    EXPECT_EQ(o->url, "http://cam/img/mjpeg.cgi");
}

TEST(HostOptionsTest, BadOptionsAreRefusedWithAReason) {
    std::string error;
    EXPECT_FALSE(Parse({"--type", "mpeg2"}, &error));
    EXPECT_NE(error.find("--type"), std::string::npos);
    EXPECT_FALSE(Parse({"--seconds"}, &error));
    EXPECT_NE(error.find("missing value"), std::string::npos);
    EXPECT_FALSE(Parse({"--seconds", "-1"}));
    EXPECT_FALSE(Parse({"--volume", "10"}));
    EXPECT_FALSE(Parse({"--size", "321x240"}));
    EXPECT_FALSE(Parse({"--frobnicate"}));
    EXPECT_FALSE(Parse({"--headless", "http://a/", "http://b/"}, &error));
    EXPECT_NE(error.find("window session"), std::string::npos);
    ASSERT_TRUE(Parse({"http://a/", "b:81", "c"}));
    EXPECT_EQ(Parse({"http://a/", "b:81", "c"})->moreCameras,
              (std::vector<std::string>{"b:81", "c"}));
    EXPECT_FALSE(Parse({"--type", "both", "http://a/img/video.asf"}));
}

TEST(HostOptionsTest, CredentialStringAsAPagePassesIt) {
    HostOptions o;
    o.user = "admin";
    o.password = "p:w";
    EXPECT_EQ(CredentialString(o), "Basic " + QByteArray("admin:p:w").toBase64().toStdString());
    o.auth = "Basic abc=";
    EXPECT_EQ(CredentialString(o), "Basic abc=");
}

// Every form a person types or pastes names the same camera; credentials in the address
// are used unless given as options.
TEST(HostOptionsTest, CameraAddressForms) {
    struct Case {
        QStringList args;
        std::string url, user, password, type;
    };
    const Case cases[] = {
        {{"http://cam:8080/"}, "http://cam:8080/img/video.asf", "admin", "admin", "mpeg4"},
        {{"cam:8080"}, "http://cam:8080/img/video.asf", "admin", "admin", "mpeg4"},
        {{"10.0.0.5"}, "http://10.0.0.5/img/video.asf", "admin", "admin", "mpeg4"},
        {{"http://cam/img/mjpeg.cgi?Speed=5"},
         "http://cam/img/mjpeg.cgi",
         "admin",
         "admin",
         "jpeg"},
        {{"--type", "jpeg", "http://cam/"}, "http://cam/img/mjpeg.cgi", "admin", "admin", "jpeg"},
        {{"http://u%40x:p%3Aw@cam:81/sub/img/video.asf"},
         "http://cam:81/sub/img/video.asf",
         "u@x",
         "p:w",
         "mpeg4"},
        {{"http://op:@cam/"}, "http://cam/img/video.asf", "op", "", "mpeg4"},
        {{"--user", "me", "--password", "pw", "http://u:p@cam/"},
         "http://cam/img/video.asf",
         "me",
         "pw",
         "mpeg4"},
        {{"http://[::1]:8080/"}, "http://[::1]:8080/img/video.asf", "admin", "admin", "mpeg4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        auto o = Parse(c.args);
        ASSERT_TRUE(o);
        std::string error;
        ASSERT_TRUE(ResolveCameraAddress(*o, error)) << error;
        EXPECT_EQ(o->url, c.url);
        EXPECT_EQ(o->user, c.user);
        EXPECT_EQ(o->password, c.password);
        EXPECT_EQ(o->type, c.type);
    }
    for (const char* bad :
         {"rtsp://cam/live", "https://cam/", "http://cam:99999/", "http://", " "}) {
        SCOPED_TRACE(bad);
        auto o = Parse({bad});
        ASSERT_TRUE(o);
        std::string error;
        EXPECT_FALSE(ResolveCameraAddress(*o, error));
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
} // namespace kestrova::app
