// The command line's parser: GNU long options, "--", and one clear error for each mistake.
#include "app/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds the argument array a main function would receive and parses it. The words are taken by
// value because argv needs writable char pointers. Those pointers lead into this function's own
// strings, which are gone once it returns, so a result that kept a pointer instead of a copy would
// dangle in the tests.
CommandLine parse(std::vector<std::string> words) {
  std::vector<char*> argv;
  std::string program = "scenora";
  argv.push_back(program.data());
  for (std::string& w : words) argv.push_back(w.data());
  // The closing null is in the array but not in the count: {"--info", "a.kdf"} makes four entries,
  // and the parser is told 3.
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
}

TEST(CommandLine, AcceptsLongOptionsInBothFormsAndFilesAfterTheDoubleDash) {
  CommandLine c =
      parse({"--render=out.png", "--size=640x480", "--view", "top", "--frame=3", "scene.kdf"});
  // Streaming the error text makes an unexpected refusal print the parser's own message beside the
  // differing action.
  EXPECT_EQ(c.action, CommandLine::kRender) << c.error;
  EXPECT_EQ(c.out, "out.png");
  EXPECT_EQ(c.width, 640);
  EXPECT_EQ(c.height, 480);
  EXPECT_EQ(c.view, "top");
  EXPECT_EQ(c.frame, 3);
  EXPECT_EQ(c.file, "scene.kdf");
  EXPECT_EQ(c.lighting, LightingMode::kFixed);
  // Zero lies outside the 1 to 16 that --samples accepts, so it can stand for an option that was
  // not given.
  EXPECT_EQ(c.samples, 0);  // the default, 4
  EXPECT_EQ(parse({"--render=a.png", "--headlight", "s.kdf"}).lighting, LightingMode::kHeadlight);
  // Kit is matched despite its capital, although the error text lists the mode as kit.
  EXPECT_EQ(parse({"--render=a.png", "--lighting=Kit", "s.kdf"}).lighting, LightingMode::kLightKit);
  EXPECT_EQ(parse({"--render=a.png", "--samples", "1", "s.kdf"}).samples, 1);
  // A thumbnail is drawn as the window first shows the scene, unless --lighting says otherwise.
  c = parse({"--render=a.png", "--thumbnail", "s.kdf"});
  EXPECT_TRUE(c.thumbnail && c.textures);
  EXPECT_EQ(c.lighting, LightingMode::kScene);
  // The explicit mode comes first here, so a parser that simply set the scene lighting on meeting
  // --thumbnail would overwrite it and fail.
  EXPECT_EQ(parse({"--render=a.png", "--lighting=fixed", "--thumbnail", "s.kdf"}).lighting,
            LightingMode::kFixed);
  EXPECT_TRUE(parse({"--render=a.png", "--lines", "s.kdf"}).lines);
  EXPECT_TRUE(parse({"--render=a.png", "--textures", "s.kdf"}).textures);
  c = parse({"--export", "out.glb", "--frame", "4", "--no-animation", "--lines", "s.3ds"});
  EXPECT_EQ(c.action, CommandLine::kExport) << c.error;
  EXPECT_EQ(c.out, "out.glb");
  EXPECT_EQ(c.frame, 4);
  EXPECT_FALSE(c.animation);
  EXPECT_TRUE(c.lines);
  // Without --no-animation an export includes the animation; the case above shows the option
  // clearing the flag.
  EXPECT_TRUE(parse({"--export=o.gltf", "s.nff"}).animation);
  // One number is a square, as a file manager's thumbnailer asks.
  c = parse({"--render", "t.png", "--size", "256", "s.kdf"});
  EXPECT_EQ(c.width, 256);
  EXPECT_EQ(c.height, 256);

  // Options may follow the file; after "--" a word that looks like an option is a file.
  c = parse({"scene.kdf", "--info", "--json"});
  EXPECT_EQ(c.action, CommandLine::kInfo);
  EXPECT_TRUE(c.json);
  EXPECT_EQ(c.file, "scene.kdf");
  c = parse({"--info", "--json", "--decode", "scene.3ds"});
  EXPECT_TRUE(c.decode && c.json) << c.error;
  c = parse({"--info", "--", "-x"});
  EXPECT_EQ(c.action, CommandLine::kInfo) << c.error;
  // Without the "--" the same word is refused as an unknown option, as a row of the error table
  // below expects.
  EXPECT_EQ(c.file, "-x");
  c = parse({"-"});
  // A lone "-" is taken as the file, not as an option, and with no action option the result is the
  // window.
  EXPECT_EQ(c.action, CommandLine::kWindow);
  EXPECT_EQ(c.file, "-");

  // --help and --version win over anything else that parses.
  EXPECT_EQ(parse({"--info", "-h"}).action, CommandLine::kHelp);
  EXPECT_EQ(parse({"x.kdf", "--version"}).action, CommandLine::kVersion);
  // Parsing twice gives the same answer (the scanner starts afresh).
  EXPECT_EQ(parse({"--info", "a.kdf"}).file, "a.kdf");
  EXPECT_EQ(parse({"--info", "a.kdf"}).file, "a.kdf");
}

// Some rows hold more than one possible complaint, and the expected text fixes which is reported.
// "--render a.png --view" also lacks a file, but the missing value of --view is what the user is
// told. Likewise a frame of -5 gets the range message, while "two", which is no number, gets the
// other one.
TEST(CommandLine, EachMistakeIsOneError) {
  struct Case {
    std::vector<std::string> words;
    const char* error;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--bogus=1"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"--info=yes"}, "option --info takes no value"},
      {{"--render"}, "--render needs an output file"},
      {{"--render="}, "--render needs an output file"},
      {{"--render", "a.png", "--view"}, "--view needs a name"},
      {{"--render", "a.png", "--frame", "two", "x.kdf"}, "--frame needs a frame number"},
      {{"--render", "a.png", "--frame", "-5", "x.kdf"}, "--frame: the frame must be 1 or more"},
      {{"--render", "a.png", "--frame=0", "x.kdf"}, "--frame: the frame must be 1 or more"},
      {{"--render", "a.png", "--size", "640y", "x.kdf"}, "--size needs WxH"},
      {{"--render", "a.png", "--size", "0", "x.kdf"}, "--size needs WxH"},
      {{"--render", "a.png", "--size=0x480", "x.kdf"}, "--size needs WxH"},
      {{"--render", "a.png"}, "--render needs a FILE"},
      {{"a.kdf", "b.kdf"}, "more than one file given"},
      {{"--json", "a.kdf"}, "--json goes with --info"},
      {{"--info", "--decode", "a.kdf"}, "--decode goes with --info --json"},
      {{"--info", "--view=top"}, "--view, --frame and --size go with --render"},
      {{"--export=o.glb", "--size=9", "x.kdf"}, "--view, --frame and --size go with --render"},
      {{"--export=o.glb", "--frame=0", "x.kdf"}, "--frame: the frame must be 1 or more"},
      {{"--info", "--frame=2", "x.kdf"}, "--frame goes with --render, --export or --info --json"},
      {{"--render=o.png", "--no-animation", "x.kdf"}, "--no-animation goes with --export"},
      {{"--export"}, "--export needs an output file"},
      {{"--export=o.glb"}, "--export needs a FILE"},
      {{"--export=o.glb", "--textures", "x.kdf"},
       "--lighting, --samples, --lines, --textures and --thumbnail go with --render"},
      {{"--render", "a.png", "--lighting=sun", "x.kdf"},
       "--lighting needs a mode: scene, kit, headlight or fixed"},
      {{"--render", "a.png", "--samples=0", "x.kdf"}, "--samples needs a number from 1 to 16"},
      {{"--render", "a.png", "--samples=17", "x.kdf"}, "--samples needs a number from 1 to 16"},
      {{"--headlight", "x.kdf"},
       "--lighting, --samples, --lines, --textures and --thumbnail go with --render"},
      {{"--info", "--lines"},
       "--lighting, --samples, --lines, --textures and --thumbnail go with --render"},
      {{"--textures", "x.kdf"},
       "--lighting, --samples, --lines, --textures and --thumbnail go with --render"},
      {{"--samples=2", "x.kdf"},
       "--lighting, --samples, --lines, --textures and --thumbnail go with --render"},
  };
  for (const Case& c : cases) {
    // Many rows begin with the same word, so the trace alone may not identify a row; the expected
    // message in the comparison below narrows it down. Every row needs at least one word for this
    // index to be valid.
    SCOPED_TRACE(c.words[0]);
    CommandLine parsed = parse(c.words);
    EXPECT_EQ(parsed.action, CommandLine::kError);
    // The whole message is compared, so rewording an error in the parser means changing its rows
    // here too.
    EXPECT_EQ(parsed.error, c.error);
  }
}

TEST(CommandLine, HelpAndVersionHaveTheFormManPageToolsRead) {
  const std::string help = UsageText();
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(help.rfind("Usage: scenora [FILE]\n", 0), 0u);
  for (const char* text :
       {"\nOptions:\n", "  -h, --help ", "      --version ", "--size=WxH", "default: 800x600",
        "front, back, left, right, top, bottom", "\"<Front view>\"", "1 or more",
        "scene's first camera, or the front view", "(.3ds binary, .asc text)",
        "SCENORA_MEMORY_LIMIT", "neutral file (.nff) of either dialect", "SCENORA_TESSELLATION"}) {
    EXPECT_NE(help.find(text), std::string::npos) << text;
  }
  // Steps through the text line by line, with at on a line's first character and end on its
  // newline. The usage line has 21 characters, so end is 21 and the next line starts at 22.
  for (std::size_t at = 0, end; at < help.size(); at = end + 1) {
    end = help.find('\n', at);
    // The length leaves out the newline and counts bytes, so a character that takes several bytes
    // uses up more than one of the 80.
    EXPECT_LE(end - at, 80u) << help.substr(at, end - at);
  }
  // The version macro is joined to its neighbours at compile time, so it must be a string literal.
  // Only the first line is fixed; more text may follow it.
  EXPECT_EQ(std::string(kVersionText).rfind("scenora " SCENORA_VERSION "\n", 0), 0u);
}

}  // namespace
