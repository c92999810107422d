// table --manifest as a script sees it: the manifest beside the table, one
// line per image in the table's order, each image's hash the hash of its
// rows' bytes, and a first line that names what else changed the rows.

#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/report/report_manifest.h"
#include "platform/sha256.h"
#include "run_process.h"
#include "sample_images.h"

namespace spotwise {
namespace {

using testing::ProcessResult;
using testing::RunCli;

// The rows of image in a table: every row that begins with its name.
std::string RowsOf(const std::string& table, const std::string& image) {
  // Rows are found by their bytes alone, with no CSV parsing: the name must stand unquoted at the
  // start of the row. The result keeps the table's order and each row's \r\n, so that it can be
  // hashed as it is. An image without rows gives an empty string.
  std::string rows;
  // Starts behind the header line. Every row, the last one too, has to end in \r\n, since the next
  // start is taken from the end found here.
  for (std::size_t at = table.find("\r\n") + 2; at < table.size();) {
    const std::size_t end = table.find("\r\n", at) + 2;
    // The comma is part of the comparison, so that a name which only begins with this one does not
    // match: "a.bmp," is not found in a row of "a.bmp2,".
    if (table.compare(at, image.size() + 1, image + ",") == 0) rows += table.substr(at, end - at);
    at = end;
  }
  return rows;
}

// The newline is left out. A text without one comes back whole, as substr then runs to the end.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Two images that can be read, one that is refused, and a legend that covers red and blue only.
// Each test gets a fixture of its own, and so a fresh folder: no manifest of one test can meet the
// checks of another.
class TableManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three colours, of which the legend below leaves white without a class; the --check case
    // depends on that pixel.
    a = testing::WriteBmp24(dir / "a.bmp", {{testing::kRed, testing::kRed}, {testing::kBlue, testing::kWhite}});
    b = testing::WriteBmp24(dir / "b.bmp", {{testing::kGreen, testing::kNearRed}});
    refused = dir / "c.bmp";
    // An 8-bit bitmap is refused unless an option admits it, so every run that names this file
    // ends with status 3.
    testing::WriteFile(refused, testing::Bmp8Bytes());
    legend = dir / "legend.csv";
    // One colour as three numbers and one as hex. The bytes matter too: one test hashes this file,
    // another compares it to show that it was not overwritten.
    testing::WriteFile(legend, "red,255,0,0\r\nblue,#0000FF\r\n");
  }
  testing::TempDir dir;
  std::string a, b, refused, legend;
};

TEST_F(TableManifestTest, DescribesEveryImageWithTheHashOfItsRows) {
  // One job and several must give the same manifest. The second round also writes over the table
  // and manifest of the first.
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const std::string out = dir / "table.csv";
    // The images are given in the reverse of the order expected below, so a manifest that merely
    // kept the order of the arguments would fail.
    const ProcessResult r = RunCli({"table", "-j", jobs, "--manifest", out, refused, b, a});
    EXPECT_EQ(r.status, 3) << r.err;
    std::string error;
    const auto manifest = ReportManifest::Parse(testing::ReadFile(out + ".manifest.jsonl"), error);
    ASSERT_TRUE(manifest) << error;
    ASSERT_TRUE(manifest->table);
    // No option that changes the rows was given, so the parsed options have to equal default ones.
    EXPECT_TRUE(*manifest->table == TableManifestOptions{});
    const std::string table = testing::ReadFile(out);
    const std::string order[] = {a, b, refused};
    ASSERT_EQ(manifest->entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(order[i]);
      EXPECT_EQ(manifest->entries[i].path, order[i]);
      EXPECT_TRUE(manifest->entries[i].looked);
      // The expected hash is worked out from the table as written, not from the manifest, which
      // ties the two files together.
      EXPECT_EQ(manifest->entries[i].sectionSha256, Sha256::HexOf(RowsOf(table, order[i])));
    }
    EXPECT_FALSE(manifest->entries[0].refused);
    // Guards the hash check above: if RowsOf found nothing for a readable image, that check would
    // compare hashes of an empty text.
    EXPECT_NE(RowsOf(table, a), "");
    // A refused image has no rows: its hash is that of nothing.
    EXPECT_TRUE(manifest->entries[2].refused);
    EXPECT_EQ(manifest->entries[2].reason, "8-bit palette");
    EXPECT_EQ(manifest->entries[2].sectionSha256, Sha256::HexOf(""));
  }
}

// Whatever changes the table's bytes is in the first line, the same however
// it was spelt; what does not (the object table, --check) is not.
TEST_F(TableManifestTest, TheFirstLineNamesTheOptionsThatChangeTheRows) {
  // The legend enters the first line as the hash of its bytes, not as its path.
  const std::string legendHash = Sha256::HexOf(testing::ReadFile(legend));
  // Left without its closing brace, so that a case can add its own keys and close it. The
  // --all-images case spells out the whole line because its key comes before "table".
  const std::string start = "{\"spotwise_manifest\":1,\"version\":\"1.0.0.1\",\"all_bmp\":false,\"table\":true";
  // Some values are normalised and some are kept as given. --nearest=2.50 becomes 2.5; three
  // --exclude options become two sorted entries with their letter case kept; 650nm and 0.65um stay
  // as written, though they are the same length. --objects alone also records the connectivity it
  // uses, 8.
  const struct {
    std::vector<std::string> options;
    std::string header;
  } cases[] = {
      {{}, start + "}"},
      {{"--all-images"}, "{\"spotwise_manifest\":1,\"version\":\"1.0.0.1\",\"all_bmp\":false,\"all_images\":true,\"table\":true}"},
      {{"--legend", legend, "--nearest=2.50", "--check"}, start + ",\"legend_sha256\":\"" + legendHash + "\",\"nearest\":2.5}"},
      {{"--exclude=#ff0000", "--exclude=#0000FF", "--exclude=#ff0000"}, start + ",\"exclude\":[\"#0000FF\",\"#ff0000\"]}"},
      {{"--pixel-size=650nm"}, start + ",\"pixel_size\":\"650nm\"}"},
      {{"--pixel-size=0.65um", "--objects-table=" + dir / "objects.csv"}, start + ",\"pixel_size\":\"0.65um\"}"},
      {{"--objects"}, start + ",\"objects\":true,\"connectivity\":8}"},
      {{"--objects", "--connectivity=4"}, start + ",\"objects\":true,\"connectivity\":4}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    // With =FILE the manifest goes to that path instead of beside the table. Every case writes
    // over the last one's manifest, which needs no --force because the file there is a Spotwise
    // manifest.
    std::vector<std::string> args = {"table", "--manifest=" + dir / "m.jsonl"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir / "t.csv");
    args.push_back(a);
    const ProcessResult r = RunCli(args);
    // The count of strings picks out the --legend case, the only one with four: "--legend", its
    // path, --nearest and --check. Another case of four strings would be expected to end with 4 as
    // well.
    EXPECT_EQ(r.status, c.options.size() == 4 ? 4 : 0) << r.err;  // white is of no class: --check tells
    EXPECT_EQ(FirstLine(testing::ReadFile(dir / "m.jsonl")), c.header);
  }
}

TEST_F(TableManifestTest, IsWrittenOnlyBesideATableThatWasWrittenAndNeverOverItsInputs) {
  const std::string objects = dir / "objects.csv";
  // --manifest takes a value only after "=", so in the first case "-" is OUTPUT and the manifest
  // has no table path to be named after. The next two would put the manifest over the legend and
  // over the object table. In the last, --skip-unchanged is refused before the missing manifest
  // matters.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--manifest", "-", a}, 2, "--manifest needs =FILE when OUTPUT is - (standard output) (see spotwise-cli --help)"},
      {{"--manifest=" + legend, "--legend", legend, dir / "t.csv", a}, 2,
       "the manifest " + legend + " exists and is not a Spotwise manifest; --force replaces it (see spotwise-cli --help)"},
      {{"--manifest=" + objects, "--objects-table=" + objects, dir / "t.csv", a}, 2,
       "--manifest names the object table " + objects + " (see spotwise-cli --help)"},
      {{"--manifest", "--skip-unchanged=" + dir / "t.csv.manifest.jsonl", dir / "t.csv", a}, 2,
       "--skip-unchanged is for report only: table reads every image (see spotwise-cli --help)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args = {"table"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = RunCli(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, (c.status == 2 ? "spotwise-cli: " : "") + c.err + "\n");
  }
  // The folder of the table does not exist, so the table cannot be written. The manifest's own
  // path is fine, and its absence below shows that it is not written without its table.
  EXPECT_EQ(RunCli({"table", "--manifest=" + dir / "m.jsonl", dir / "no-folder/t.csv", a}).status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "t.csv.manifest.jsonl"));
  EXPECT_FALSE(std::filesystem::exists(dir / "m.jsonl"));
  // The legend still has its bytes after the case that named it as the manifest.
  EXPECT_EQ(testing::ReadFile(legend), "red,255,0,0\r\nblue,#0000FF\r\n");

  // With a file named for it, the manifest also works for a table on standard output; its hash is
  // then that of the rows in the captured output.
  const ProcessResult toStdout = RunCli({"table", "--manifest=" + dir / "m.jsonl", "-", a});
  EXPECT_EQ(toStdout.status, 0) << toStdout.err;
  std::string error;
  const auto manifest = ReportManifest::Parse(testing::ReadFile(dir / "m.jsonl"), error);
  ASSERT_TRUE(manifest) << error;
  ASSERT_EQ(manifest->entries.size(), 1u);
  EXPECT_EQ(manifest->entries[0].sectionSha256, Sha256::HexOf(RowsOf(toStdout.out, a)));
}

// Shards of a table written with their manifests, as a cluster recipe
// writes them: image 2 in two shards, the refused image 4 in the second.
class TableShardsTest : public ::testing::Test {
 protected:
  // Images 0 to 5 take the three pictures in turn, so 0 and 3 look alike, as do 2 and 5. Image 4
  // would repeat picture 1 but is written as an 8-bit bitmap, which leaves image 1 as the only one
  // with that picture.
  void SetUp() override {
    testing::WriteFile(legend, "red,255,0,0\r\nblue,#0000FF\r\ngreen,0,255,0\r\n");
    const testing::Rows pictures[] = {{{testing::kRed, testing::kRed}, {testing::kBlue, testing::kWhite}},
                                      {{testing::kGreen, testing::kGreen}, {testing::kBlack, testing::kGreen}},
                                      {{testing::kWhite, testing::kNearRed, testing::kRed}}};
    for (int i = 0; i < 6; ++i) {
      // One digit each, so the order of the paths is the order of the indexes, which the expected
      // messages count on.
      const std::string name = dir / ("image" + std::to_string(i) + ".bmp");
      if (i == 4) {
        testing::WriteFile(name, testing::Bmp8Bytes());
      } else {
        testing::WriteBmp24(name, pictures[i % 3]);
      }
      images.push_back(name);
    }
  }
  // Writes the single run's table and the three shards with options;
  // returns whether every run did as expected.
  void WriteTables(const std::vector<std::string>& options) {
    // Runs table on the images of the given indexes. The options come before the output path and
    // the images after it, as the command takes them.
    auto table = [&](const std::string& out, std::vector<std::size_t> which) {
      std::vector<std::string> args = {"table", "--manifest"};
      args.insert(args.end(), options.begin(), options.end());
      args.push_back(out);
      bool refused = false;
      // One refused image is enough for status 3, so the flag stays set once index 4 has been
      // seen.
      for (std::size_t i : which) args.push_back(images[i]), refused = refused || i == 4;
      const ProcessResult r = RunCli(args);
      // A wrong status fails the test but does not stop it: the tables after this one are still
      // written.
      EXPECT_EQ(r.status, refused ? 3 : 0) << r.err;
    };
    table(dir / "single.csv", {0, 1, 2, 3, 4, 5});
    // Image 2 is in both s1 and s2, so a merge has to keep its rows once. Only s2 holds the
    // refused image, and s3 holds a single image, which lets a test empty it.
    table(dir / "s1.csv", {0, 1, 2});
    table(dir / "s2.csv", {2, 3, 4});
    table(dir / "s3.csv", {5});
  }
  // The shards are named last to first, so the order of the merged rows has to come from the merge
  // and not from the arguments. The front has to end with the output path, as the first path after
  // the options is taken for it.
  std::vector<std::string> Merge(std::vector<std::string> front) const {
    front.insert(front.begin(), "merge");
    for (const char* shard : {"s3.csv", "s2.csv", "s1.csv"}) front.push_back(dir / shard);
    return front;
  }
  // What the command prints on standard error for one refused image. Such blocks carry no
  // "spotwise-cli:" prefix, unlike the errors that stop a run.
  std::string Refused(std::size_t image, const std::string& why) const {
    return "Non compatible Bitmap " + images[image] + "\n  why: " + why + "\n";
  }

  // Has to be declared before legend, whose initialiser uses it: members are initialised in the
  // order of their declaration.
  testing::TempDir dir;
  std::string legend = dir / "legend.csv";
  std::vector<std::string> images;
};

TEST_F(TableShardsTest, MergedWithTheirManifestsTheyAreTheSingleRunsTableAndManifest) {
  // Rows by colour, by legend, by object, and with several options at once. Every round writes the
  // same file names again, so shards and single run always come from the same options.
  const std::vector<std::string> settings[] = {
      {}, {"--legend", legend}, {"--objects"}, {"--legend", legend, "--objects", "--connectivity=4", "--pixel-size=2um"}};
  for (const auto& options : settings) {
    SCOPED_TRACE(options.empty() ? "by colour" : options.back());
    WriteTables(options);
    const ProcessResult merged = RunCli(Merge({"--manifest", dir / "merged.csv"}));
    // Image 4 left no rows in any shard; the merge knows of it, and of its reason, from the
    // manifest of s2.
    EXPECT_EQ(merged.status, 3);  // as the single run
    EXPECT_EQ(merged.err, Refused(4, "8-bit palette"));
    EXPECT_EQ(testing::ReadFile(dir / "merged.csv"), testing::ReadFile(dir / "single.csv"));
    EXPECT_EQ(testing::ReadFile(dir / "merged.csv.manifest.jsonl"), testing::ReadFile(dir / "single.csv.manifest.jsonl"));
  }
  // Without manifests the merge is as it was: the same table, status 0.
  for (const char* shard : {"s1.csv", "s2.csv", "s3.csv"}) std::filesystem::remove(dir / shard + ".manifest.jsonl");
  const ProcessResult plain = RunCli(Merge({dir / "plain.csv"}));
  // Without manifests nothing in the tables tells of the refused image, hence 0 here where the
  // merge above gave 3.
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(testing::ReadFile(dir / "plain.csv"), testing::ReadFile(dir / "single.csv"));
}

TEST_F(TableShardsTest, RowsThatDoNotMatchTheirHashAreRefusedNamingTheTableAndLine) {
  WriteTables({});
  const std::string s1 = dir / "s1.csv", s3 = dir / "s3.csv";
  const std::string original = testing::ReadFile(s1);
  // image1's first row is line 5 of s1: after the header and image0's three.
  std::string changed = original;
  // The place of image 1's green row: colour 0,128,0 with 3 pixels. Image 0 has no green, so the
  // first match is the right one. The replacement is as long as the original, 11 characters, and
  // changes only the count from 3 to 2.
  const std::size_t count = changed.find(",0,128,0,3,");
  ASSERT_NE(count, std::string::npos);
  changed.replace(count, 11, ",0,128,0,2,");
  // image5 (its only table's only image) without its rows: the header alone.
  const std::string header = original.substr(0, original.find("\r\n") + 2);
  // The refusals are expected in the order of the images, whatever their cause: 1 before 4 in the
  // first case, 4 before 5 in the second.
  const struct {
    std::string s1, s3;
    std::string err;
  } cases[] = {
      {changed, testing::ReadFile(s3),
       Refused(1, "its rows at " + s1 + ":5 do not match its SHA-256 in " + s1 + ".manifest.jsonl") +
           Refused(4, "8-bit palette")},
      {original, header,
       Refused(4, "8-bit palette") +
           Refused(5, "it has no rows in " + s3 + ", though its SHA-256 in " + s3 + ".manifest.jsonl is of some")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    // Both tables are written in every case, so the second starts from an intact s1. Their
    // manifests stay as WriteTables left them, which is what makes rows and hash disagree.
    testing::WriteFile(s1, c.s1);
    testing::WriteFile(s3, c.s3);
    const ProcessResult merged = RunCli(Merge({"--manifest=" + dir / "m.jsonl", dir / "merged.csv"}));
    EXPECT_EQ(merged.status, 3);
    EXPECT_EQ(merged.err, c.err);
    std::string error;
    const auto manifest = ReportManifest::Parse(testing::ReadFile(dir / "m.jsonl"), error);
    ASSERT_TRUE(manifest) << error;
    // Refused images keep their entry: all six are listed, whichever of them have rows.
    ASSERT_EQ(manifest->entries.size(), 6u);
    // The merged manifest describes the rows the merged table has.
    const std::string table = testing::ReadFile(dir / "merged.csv");
    // Holds for refused images too: RowsOf finds nothing for them, and their entry must have the
    // hash of an empty text.
    for (const ManifestEntry& entry : manifest->entries) EXPECT_EQ(entry.sectionSha256, Sha256::HexOf(RowsOf(table, entry.path)));
  }
}

TEST_F(TableShardsTest, ExpectRefusesAMergeOfOtherImagesThanTheList) {
  WriteTables({});
  std::string lines;
  for (const std::string& image : images) lines += image + "\n";
  testing::WriteFile(dir / "images.list", lines);
  testing::WriteFile(dir / "fewer.list", images[0] + "\n" + images[1] + "\n" + images[2] + "\n" + images[5] + "\n");
  // An earlier output of a header alone, to tell a merge that replaced it from one that stopped
  // before writing.
  testing::WriteFile(dir / "old.csv", "image,class,red,green,blue,pixels,fraction\r\n");
  const std::string s1 = dir / "s1.csv", s2 = dir / "s2.csv", s3 = dir / "s3.csv";
  // s1 and s3 hold images 0, 1, 2 and 5, so of the full list 3 and 4 are missing. s1 and s2 hold 0
  // to 4, so against the list of 0, 1, 2 and 5 one is missing, 5, and two are not listed, 3 and 4.
  // The message counts each kind and names its first.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      // The refused image has no rows, yet it is one of the tables' images.
      {{"--expect", dir / "images.list", s1, s2, s3}, 3, Refused(4, "8-bit palette")},
      {{"--expect", dir / "images.list", s1, s3}, 1,
       "spotwise-cli: cannot merge: the tables do not hold the images of the list: 2 images missing (the first: " +
           images[3] + ")\n"},
      {{"--expect", dir / "fewer.list", s1, s2}, 1,
       "spotwise-cli: cannot merge: the tables do not hold the images of the list: 1 image missing (the first: " +
           images[5] + "), 2 images not listed (the first: " + images[3] + ")\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    // With -o for the output, the paths that follow are all tables.
    std::vector<std::string> args = {"merge", "-o", dir / "old.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = RunCli(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    // Status 3 still means a complete table was written, equal to the single run's; after status 1
    // the old output must be untouched.
    EXPECT_EQ(testing::ReadFile(dir / "old.csv"), c.status == 3 ? testing::ReadFile(dir / "single.csv")
                                                                  : "image,class,red,green,blue,pixels,fraction\r\n");
    // The case that succeeds replaces old.csv, so the header is put back for the next one.
    testing::WriteFile(dir / "old.csv", "image,class,red,green,blue,pixels,fraction\r\n");
  }
}

TEST_F(TableShardsTest, TablesThatCannotBeOneRunsAreRefused) {
  WriteTables({});
  const std::string s1 = dir / "s1.csv", s2 = dir / "s2.csv", s3 = dir / "s3.csv";
  // The three tables differ from the shards in one respect each: no manifest, an excluded colour,
  // rows by object.
  ASSERT_EQ(RunCli({"table", dir / "bare.csv", images[5]}).status, 0);
  ASSERT_EQ(RunCli({"table", "--manifest", "--exclude=#ffffff", dir / "excluding.csv", images[5]}).status, 0);
  ASSERT_EQ(RunCli({"table", "--manifest", "--objects", dir / "objects.csv", images[5]}).status, 0);
  // A report's manifest beside a table.
  ASSERT_EQ(RunCli({"report", "--manifest=" + dir / "wrong.csv.manifest.jsonl", dir / "report.txt", images[5]}).status, 0);
  // The table itself is a good copy of s3; only the manifest beside it, written by report above,
  // is of the wrong kind.
  testing::WriteFile(dir / "wrong.csv", testing::ReadFile(s3));
  testing::WriteFile(dir / "old.csv", "image,class,red,green,blue,pixels,fraction\r\n");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{s1, dir / "bare.csv"}, "cannot merge: " + s1 + " has a manifest (" + s1 + ".manifest.jsonl), " + dir / "bare.csv" +
                                   " has none: merge tables that all have one, or none"},
      {{s1, dir / "excluding.csv"}, "cannot merge: " + dir / "excluding.csv.manifest.jsonl" + " and " + s1 +
                                        ".manifest.jsonl were written with different --exclude: one run would not have "
                                        "made both"},
      // Their columns differ too; the manifests tell first.
      {{s1, dir / "objects.csv"}, "cannot merge: " + dir / "objects.csv.manifest.jsonl" + " and " + s1 +
                                      ".manifest.jsonl were written with different --objects: one run would not have "
                                      "made both"},
      {{s1, dir / "wrong.csv"}, "cannot merge: " + dir / "wrong.csv.manifest.jsonl" +
                                    " is the manifest of a report, not of the table " + dir / "wrong.csv"},
      {{"--expect=" + s1 + ".manifest.jsonl", dir / "bare.csv"},
       "cannot check the tables against --expect's list without their manifests (TABLE.manifest.jsonl, as table "
       "--manifest writes them): a refused image has no rows"},
      {{"--manifest", dir / "bare.csv"},
       "cannot write the merged manifest: the tables have none beside them (TABLE.manifest.jsonl)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args = {"merge", "-o", dir / "old.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = RunCli(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "spotwise-cli: " + c.err + "\n");
    // Every one of these refusals has to come before the output is opened for writing.
    EXPECT_EQ(testing::ReadFile(dir / "old.csv"), "image,class,red,green,blue,pixels,fraction\r\n");
  }
}

#if !defined(_WIN32)
// Past the limit on open files tables merge in stages too, into the same
// bytes; a conflict found in a later stage names the user's tables and
// lines, not the temporary files between.
TEST_F(TableShardsTest, MoreTablesThanMayBeOpenMergeInStages) {
  // Only single.csv and its manifest are used from here; the shards to merge are the forty made
  // below.
  WriteTables({"--objects"});
  std::vector<std::string> shards;
  for (int i = 0; i < 40; ++i) {
    const std::string shard = dir / ("many" + std::to_string(i) + ".csv");
    // Table i holds image i % 6 alone, so the images recur: 0 to 3 are in seven tables, 4 and 5 in
    // six. The merge has to reduce them to the single run's rows.
    const std::size_t image = static_cast<std::size_t>(i) % images.size();
    ASSERT_EQ(RunCli({"table", "--objects", "--manifest", shard, images[image]}).status, image == 4 ? 3 : 0);
    shards.push_back(shard);
  }
  const std::string temporary = dir / "tmp";
  std::filesystem::create_directory(temporary);
  testing::ProcessOptions options;
  // Sends the command's temporary files to a folder of the test's own, where leftovers can be
  // seen.
  options.extraEnvironment = {"TMPDIR=" + temporary};
  auto merge = [&](const std::vector<std::string>& front) {
    // The shell lowers the limit for itself only, then exec turns it into the command, whose
    // status RunProcess gets. The argument after the script is $0, the program; the rest are "$@",
    // quoted so that each path stays one argument. Forty tables cannot all be open under a limit
    // of 30.
    std::vector<std::string> args = {"sh", "-c", "ulimit -n 30 && exec \"$0\" merge \"$@\"", SPOTWISE_CLI_PATH};
    args.insert(args.end(), front.begin(), front.end());
    args.insert(args.end(), shards.begin(), shards.end());
    return testing::RunProcess(args, options);
  };
  const ProcessResult merged = merge({"--manifest", dir / "merged.csv"});
  EXPECT_EQ(merged.status, 3) << merged.err;
  EXPECT_EQ(testing::ReadFile(dir / "merged.csv"), testing::ReadFile(dir / "single.csv"));
  EXPECT_EQ(testing::ReadFile(dir / "merged.csv.manifest.jsonl"), testing::ReadFile(dir / "single.csv.manifest.jsonl"));
  EXPECT_EQ(testing::TempDir::NamesIn(temporary), std::vector<std::string>{});

  // Image 5 changed before the tables of the last group (28 to 39 of 14
  // a stage) were written: the first stage finds nothing, the second does.
  for (const std::string& shard : shards) std::filesystem::remove(shard + ".manifest.jsonl");
  // The manifests are gone by now, so the rewritten tables are compared by their rows and not
  // against older hashes.
  testing::WriteBmp24(images[5], {{testing::kBlack}});
  // Tables 29 and 35 are the only ones of the last group with image 5, and both get the new rows,
  // so they agree with each other. Tables 5, 11, 17 and 23 in the groups before keep the old rows.
  for (const std::size_t late : {29, 35}) ASSERT_EQ(RunCli({"table", "--objects", shards[late], images[5]}).status, 0);
  const ProcessResult conflict = merge({dir / "conflict.csv"});
  EXPECT_EQ(conflict.status, 1);
  EXPECT_EQ(conflict.err, "spotwise-cli: cannot merge " + shards[29] + ":2: the rows of " + images[5] +
                              " differ from those in " + shards[5] + ":2\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "conflict.csv"));
  // The temporary files have to go after a failed merge as well as after a good one.
  EXPECT_EQ(testing::TempDir::NamesIn(temporary), std::vector<std::string>{});
}
#endif

}  // namespace
}  // namespace spotwise
