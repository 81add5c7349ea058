// File server against the devserver: the Base64 picture limit and round trip, multipart uploads
// as the server saw them, token checks, progress, downloads and completion texts under faults.
#include <features_testing/service_test.h>

#include <map>

#include <hesk/sdk_file_server.h>

namespace {

using namespace std::chrono_literals;
using featuretest::ServiceTest;
using Hesk::SDKFileServer;
using Check = Hesk::SDKFileServer::FileCheckType;
using Bytes = Hesk::SDKFileServer::Bytes;

// Turns each group of three bytes into four characters and pads the remainder with '='. Every byte
// passes through unsigned char, since a negative char would sign-extend and spoil the bits above
// it. Empty input gives an empty string.
std::string Base64(const std::string& bytes) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Adding 2 to i, rather than subtracting it from the unsigned size, keeps inputs shorter than
    // two bytes from wrapping around. The loop leaves zero, one or two bytes over.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += a[v >> 18];
        out += a[(v >> 12) & 63];
        out += a[(v >> 6) & 63];
        out += a[v & 63];
    }
    // One byte over gives two characters and two pads: "M" is 0x4D, so v is 0x4D0000, the indexes
    // are 19 and 16, and the output is "TQ==".
    if (bytes.size() - i == 1) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += a[v >> 18];
        out += a[(v >> 12) & 63];
        out += "==";
    } else if (bytes.size() - i == 2) {
        // Two bytes over give three characters and one pad: "Ma" yields the indexes 19, 22 and 4,
        // which is "TWE=".
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += a[v >> 18];
        out += a[(v >> 12) & 63];
        out += a[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Repeatable content starting 7, 138, 13. Because 131 is odd, every run of 256 bytes holds each
// byte value once, so zero bytes and bytes above 127 are covered as well, and a shifted or
// truncated copy does not compare equal.
std::string Pattern(std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return out;
}

class FileServer : public ServiceTest {
protected:
    // What one completion callback delivered. calls tells "not answered yet" from "answered with
    // failure", and data separates an absent body from an empty one.
    struct Answer {
        int calls = 0;
        bool success = false;
        std::string message;
        std::optional<std::string> data;
    };
    // The returned callback holds a reference, so the Answer has to outlive the request. A second
    // call overwrites the values but still shows up in calls.
    SDKFileServer::V3UploadCallBack Record(Answer& answer) {
        return [&answer](bool success, const std::string& message,
                         const std::optional<std::string>& data) {
            ++answer.calls;
            answer.success = success;
            answer.message = message;
            answer.data = data;
        };
    }
    // Runs until the callback has come. A fatal assertion here leaves only this helper, not the
    // test, and the Answer then still has its initial success of false.
    void Await(const Answer& answer) {
        ASSERT_TRUE(RunUntil([&] { return answer.calls > 0; }));
    }
    // With exceptions switched off, a missing or malformed body becomes a discarded JSON value
    // instead of a parse exception.
    static nlohmann::json Json(const Answer& answer) {
        return nlohmann::json::parse(answer.data.value_or(""), nullptr, false);
    }
};

TEST_F(FileServer, PictureJustBelowTheLimitRoundTripsAndTheLimitIsRefused) {
    StartSdk();
    // One byte under the limit is the largest picture accepted; the same call with exactly
    // kPictureLimit bytes is refused further down.
    const std::string picture = Pattern(SDKFileServer::kPictureLimit - 1);
    Answer up;
    // The space and the '&' in the name test the escaping: a raw '&' would end the field early,
    // and the server would report a different file_name.
    SDKFileServer::UploadImage(Base64(picture), Check::WeakCheck, "dev", "image/png", "a b&c.png",
                               Record(up), "avatars/");
    Await(up);
    ASSERT_TRUE(up.success) << up.message << " " << up.data.value_or("");
    const auto reply = Json(up);
    ASSERT_EQ(reply["code"], 200) << reply.dump();
    EXPECT_EQ(reply["result"]["size"], picture.size());
    EXPECT_EQ(reply["result"]["file_name"], "a b&c.png");
    EXPECT_EQ(reply["result"]["mime"], "image/png");

    const auto requests = Requests("/hesk/fileserver/upload");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["headers"]["content-type"], "application/x-www-form-urlencoded");
    // Four Base64 characters carry three bytes, so 1398000 characters stand for 1048500 picture
    // bytes. A body above that shows that the picture went in the body and not in the query.
    EXPECT_GT(requests[0]["body_size"].get<std::size_t>(), 1398000u);
    EXPECT_EQ(requests[0]["query"]["env"], "dev");
    EXPECT_EQ(requests[0]["query"]["dir_prefix"], "avatars/");
    // No character is signed in here. The upload still goes out, with an empty access_token and
    // neither an authorization header nor a client_id, unlike the multipart uploads below.
    EXPECT_EQ(requests[0]["query"]["access_token"], "");
    EXPECT_FALSE(requests[0]["headers"].contains("authorization"));
    EXPECT_FALSE(requests[0]["query"].contains("client_id"));

    Bytes downloaded;
    int calls = 0;
    SDKFileServer::DownloadImage(reply["result"]["url"],
                                 [&](bool success, const std::string&, const auto& data) {
                                     ++calls;
                                     EXPECT_TRUE(success);
                                     if (data) downloaded = *data;
                                 });
    ASSERT_TRUE(RunUntil([&] { return calls == 1; }));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both pictures in full.
    EXPECT_TRUE(std::string(downloaded.begin(), downloaded.end()) == picture);

    Answer refused;
    SDKFileServer::UploadImage(Base64(Pattern(SDKFileServer::kPictureLimit)), Check::NoCheck, "",
                               "", "", Record(refused), "");
    // There is no wait before this check, so the refusal has to call back before UploadImage
    // returns. The text says that the picture is over 1M and asks for a smaller one.
    EXPECT_EQ(refused.calls, 1);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.message, "图片大于1M,请上传小于1M 的图片");
    Answer bad;
    SDKFileServer::UploadImage("not*base64", Check::NoCheck, "", "", "", Record(bad), "");
    EXPECT_EQ(bad.calls, 1);
    EXPECT_FALSE(bad.success);
    // rfind with position 0 can match only at the start, which makes it a prefix test; the rest of
    // the text is left open.
    EXPECT_EQ(bad.message.rfind("error : ", 0), 0u) << bad.message;
    // Gives a wrongly sent request time to arrive. The count then still has to be the one upload
    // from the start of the test.
    Settle(50ms);
    EXPECT_EQ(Requests("/hesk/fileserver/upload").size(), 1u);
}

TEST_F(FileServer, MultipartFieldsDefaultsAndProgressAsTheServerSawThem) {
    StartSdk();
    SignInCharacter();
    const std::string bytes = Pattern(300000);
    // short_form picks the overload without a file name. That one falls back to image/png and
    // keeps the name image.png even for image/webp, while the overload with a name falls back to
    // application/octet-stream.
    struct Case {
        const char* name;
        bool short_form;
        std::string mime;
        std::optional<std::string> dir;
        const char* want_mime;
        const char* want_name;
    } cases[] = {
        {"first form, empty mime", false, "", "shots", "application/octet-stream", "shot.bin"},
        {"second form, empty mime", true, "", std::nullopt, "image/png", "image.png"},
        {"second form, given mime", true, "image/webp", std::nullopt, "image/webp", "image.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case expects exactly one logged request, so those of the case before have to go
        // first.
        server_.ClearRequestLog();
        Answer answer;
        std::int64_t last_up = 0, total = 0;
        auto progress = [&](std::int64_t up, std::int64_t length) {
            last_up = up;
            total = length;
        };
        const Bytes file(bytes.begin(), bytes.end());
        if (c.short_form) {
            SDKFileServer::UploadFile(file, Record(answer), progress, c.mime, "dev",
                                      Check::StrongCheck, c.dir);
        } else {
            SDKFileServer::UploadFile(file, Record(answer), "shot.bin", progress, c.mime, "dev",
                                      Check::StrongCheck, c.dir);
        }
        Await(answer);
        ASSERT_TRUE(answer.success) << answer.message;
        EXPECT_EQ(answer.message, "Request success");
        const auto reply = Json(answer);
        EXPECT_EQ(reply["result"]["mime"], c.want_mime);
        EXPECT_EQ(reply["result"]["file_name"], c.want_name);
        EXPECT_EQ(reply["result"]["size"], bytes.size());
        // The total counts the multipart boundaries and part headers too, so it exceeds the 300000
        // file bytes. The last report has to reach that total.
        EXPECT_GT(total, static_cast<std::int64_t>(bytes.size()));
        EXPECT_EQ(last_up, total);
        const auto requests = Requests("/hesk/fileserver/upload/new");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0]["query"]["client_id"], "game:game");
        std::map<std::string, nlohmann::json> parts;
        // Keyed by part name, so the checks do not depend on the order of the parts.
        for (const auto& part : requests[0]["multipart"]) parts[part["name"]] = part;
        EXPECT_EQ(parts["check_type"]["value"], "StrongCheck");
        // count is used because operator[] would insert the missing key. An unset directory has to
        // leave the part out, not send it empty.
        EXPECT_EQ(parts.count("dir_prefix") == 1, c.dir.has_value());
        if (c.dir) {
            EXPECT_EQ(parts["dir_prefix"]["value"], *c.dir);
        }
        // "dev" was passed as the environment in each case, yet it must not appear as a form part.
        EXPECT_EQ(parts.count("env"), 0u);
        EXPECT_EQ(parts["file"]["filename"], c.want_name);
        EXPECT_EQ(parts["file"]["content_type"], c.want_mime);
        EXPECT_EQ(parts["file"]["size"], bytes.size());
        EXPECT_EQ(requests[0]["headers"]["authorization"].get<std::string>().rfind("Bearer ", 0),
                  0u);
    }
}

// This call takes no file name; the name follows the type, so image/png gives image.png. Without a
// type, image/jpeg and image.jpeg are used.
TEST_F(FileServer, ProfileUploadNamesTheFileAfterItsType) {
    StartSdk();
    SignInCharacter();
    const Bytes file(1000, 7);
    struct Case {
        std::optional<std::string> mime;
        const char* want_mime;
        const char* want_name;
    } cases[] = {{std::nullopt, "image/jpeg", "image.jpeg"},
                 {"image/png", "image/png", "image.png"}};
    for (const auto& c : cases) {
        Answer answer;
        SDKFileServer::UploadProfile(file, Record(answer), {}, c.mime, Check::NoCheck);
        Await(answer);
        ASSERT_TRUE(answer.success);
        EXPECT_EQ(answer.message, "upload success");
        const auto reply = Json(answer);
        EXPECT_EQ(reply["result"]["mime"], c.want_mime);
        EXPECT_EQ(reply["result"]["file_name"], c.want_name);
        EXPECT_EQ(reply["result"]["permanent"], true);
    }
}

// SignInCharacter is left out on purpose. Both uploads have to fail inside the call itself, hence
// the checks without Await.
TEST_F(FileServer, WithoutCharacterTokenNothingIsSent) {
    StartSdk();
    Answer file, profile;
    SDKFileServer::UploadFile(Bytes(10, 1), Record(file), {}, "", "", Check::NoCheck, std::nullopt);
    SDKFileServer::UploadProfile(Bytes(10, 1), Record(profile), {}, std::nullopt, Check::NoCheck);
    EXPECT_EQ(file.calls, 1);
    EXPECT_EQ(file.message, "character JWTToken error!");
    EXPECT_FALSE(file.data.has_value());
    EXPECT_EQ(profile.message, "character JWTToken error!");
    // An early error callback alone would not prove that nothing was sent, so the logs are read
    // after a pause.
    Settle(50ms);
    EXPECT_TRUE(Requests("/hesk/fileserver/upload/new").empty());
    EXPECT_TRUE(Requests("/hesk/fileserver/upload/permanent").empty());
}

TEST_F(FileServer, CompletionTextsUnderFaults) {
    StartSdk();
    SignInCharacter();
    {
        // With an HTTP error status the message is the reason phrase, and the server's body is
        // still handed over as data.
        server_.SetFault("/hesk/fileserver/upload/new", "fail:1:503");
        Answer answer;
        SDKFileServer::UploadFile(Bytes(10, 1), Record(answer), {}, "", "", Check::NoCheck,
                                  std::nullopt);
        Await(answer);
        EXPECT_FALSE(answer.success);
        EXPECT_EQ(answer.message, "Service Unavailable");
        EXPECT_EQ(answer.data, "injected failure\n");
    }
    {
        // A reply cut off in transfer is reported differently from an error status: a fixed prefix
        // begins the message and there is no data at all.
        server_.SetFault("/hesk/fileserver/upload/permanent", "truncate:3");
        Answer answer;
        SDKFileServer::UploadProfile(Bytes(10, 1), Record(answer), {}, std::nullopt,
                                     Check::NoCheck);
        Await(answer);
        EXPECT_FALSE(answer.success);
        EXPECT_EQ(answer.message.rfind("Request Finished with Error! ", 0), 0u) << answer.message;
        EXPECT_FALSE(answer.data.has_value());
    }
    {
        int calls = 0;
        std::string message;
        // The server has no such file. The 404 is a complete reply, so data is present although
        // success is false.
        SDKFileServer::DownloadFile(server_.HttpsUrl("/hesk/fileserver/files/none/x"),
                                    [&](bool success, const std::string& m, const auto& data) {
                                        ++calls;
                                        EXPECT_FALSE(success);
                                        EXPECT_TRUE(data.has_value());
                                        message = m;
                                    },
                                    {});
        ASSERT_TRUE(RunUntil([&] { return calls == 1; }));
        EXPECT_EQ(message, "Not Found");
    }
}

TEST_F(FileServer, DownloadFileReportsProgressAndTheBytes) {
    StartSdk();
    SignInCharacter();
    // 2 MiB is beyond the 1M named in the refusal text of UploadImage; UploadFile has to take it.
    const std::string bytes = Pattern(2 * 1024 * 1024);
    Answer up;
    SDKFileServer::UploadFile(Bytes(bytes.begin(), bytes.end()), Record(up), "big.bin", {}, "", "",
                              Check::NoCheck, std::nullopt);
    Await(up);
    ASSERT_TRUE(up.success);
    std::int64_t seen = 0;
    int calls = 0;
    Bytes got;
    SDKFileServer::DownloadFile(
        Json(up)["result"]["url"],
        [&](bool success, const std::string& message, const auto& data) {
            ++calls;
            EXPECT_TRUE(success) << message;
            EXPECT_EQ(message, "Request success");
            if (data) got = *data;
        },
        [&](std::int64_t done, std::int64_t) { seen = done; });
    ASSERT_TRUE(RunUntil([&] { return calls == 1; }));
    EXPECT_TRUE(std::string(got.begin(), got.end()) == bytes);
    // Download progress counts file bytes alone, so it ends at exactly 2097152, whereas upload
    // progress includes the multipart framing.
    EXPECT_EQ(seen, static_cast<std::int64_t>(bytes.size()));
}

}  // namespace
