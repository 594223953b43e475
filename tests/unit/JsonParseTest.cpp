// The one reader of JSON from outside: depth and size limits, and no exception for any input.
#include "services/JsonParse.h"
#include "services/ResponseLimits.h"

#include <gtest/gtest.h>

using namespace SdkManager;

namespace {

std::string nestedArrays(std::size_t depth) {
    return std::string(depth, '[') + "1" + std::string(depth, ']');
}

std::string nestedObjects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += R"({"a":)";
    return text + "1" + std::string(depth, '}');
}

} // namespace

TEST(JsonParse, NestingUpToTheLimitIsReadAndDeeperIsRefused) {
    const std::size_t limit = ResponseLimits::maxJsonDepth;
    struct Case {
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {nestedArrays(limit), true},
        {nestedObjects(limit), true},
        {nestedArrays(limit + 1), false},
        {nestedObjects(limit + 1), false},
        {nestedObjects(1000), false},
        {nestedArrays(1000000), false},
        // Unclosed: the reader must give up at the limit, not on running out of input or stack.
        {std::string(1000000, '['), false},
    };
    for (const Case& c : cases) {
        Json::Value root;
        EXPECT_EQ(parseJson(c.text, root), c.accepted) << "depth text of " << c.text.size() << " bytes";
        if (!c.accepted) {
            EXPECT_TRUE(root.isNull());
        }
    }
}

TEST(JsonParse, DocumentsLargerThanTheLimitAreRefusedUnread) {
    std::string text = "[\"";
    text.append(ResponseLimits::maxJsonBytes, 'x');
    text += "\"]";
    Json::Value root;
    EXPECT_FALSE(parseJson(text, root));

    const std::string fits = "[\"" + std::string(1024 * 1024, 'x') + "\"]";
    ASSERT_TRUE(parseJson(fits, root));
    EXPECT_EQ(root[0].asString().size(), 1024u * 1024u);
}
