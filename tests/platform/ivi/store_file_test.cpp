// The store's file: everything survives a save and a load, a missing file is
// an empty store, and a damaged one fails clearly without touching the store.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "config_fixture.h"
#include "sys/state.h"

namespace vek::ivi::test {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Takes stores through files in the test's state directory and compares them as text. Most tests
// fill a store, note its Dump, save or load, and compare again; those on damaged or dangling
// content write the XML by hand and load it. Together they fix which outcome belongs to which
// input: a missing file is an empty store, bad content is a corrupt file, an unreadable path is a
// read error, and an unresolved reference is no error until its object is asked for.
// ActualLocation follows a load that succeeded, not one that failed.
class StoreFile : public ConfigStoreTest {
 protected:
  std::string PathOf(const std::string& name) { return (vek::sys::StateDir() / name).string(); }
  static Bstr Path(const std::string& path) { return Bstr::FromUtf8(path); }
};

TEST_F(StoreFile, EveryKindOfObjectSurvivesSerializeAndDeserialize) {
  auto store = NewStore();
  FillWithEveryKind(store.Get());
  // The text is read through the interfaces, so equal dumps mean equal content as a client sees
  // it. The checks below make sure that the dump covers references, own APIs, options, escaped
  // characters and negative numbers; two empty stores would compare equal as well.
  const std::string before = Dump(store.Get());
  // The filled store is what the comparison is meant to cover.
  EXPECT_THAT(before, HasSubstr("module \"QuelmorVek\" (joined)"));
  EXPECT_THAT(before, HasSubstr("asset \"Bench load\" (joined)"));
  EXPECT_THAT(before, HasSubstr("session \"LoadSession\" (joined)"));
  EXPECT_THAT(before, HasSubstr("api \"Private\" 2.7 \"IVI-COM\" (own)"));
  EXPECT_THAT(before, HasSubstr("options FFFTTT \"Boost(2), Extra=<x>\""));
  EXPECT_THAT(before, HasSubstr("range \"Negative\" -3..-1"));

  const std::string first = PathOf("first.xml"), second = PathOf("second.xml");
  ASSERT_EQ(store->Serialize(Path(first)), S_OK) << FailureOf(E_FAIL).description;
  auto loaded = NewStore();
  ASSERT_EQ(loaded->Deserialize(Path(first)), S_OK) << FailureOf(E_FAIL).description;
  EXPECT_EQ(Dump(loaded.Get()), before);
  EXPECT_EQ(Location(loaded.Get(), &IIviConfigStore::get_ActualLocation), first);

  // Saving what was loaded writes the same file again.
  ASSERT_EQ(loaded->Serialize(Path(second)), S_OK);
  // Comparing the bytes catches what a dump could miss, such as an order of items that changes
  // from one save to the next.
  EXPECT_EQ(ReadFile(second), ReadFile(first));
}

TEST_F(StoreFile, DeserializeReplacesTheContentRatherThanAddingToIt) {
  auto small = NewStore();
  ComPtr<IIviHardwareAssets> assets;
  small->get_HardwareAssets(assets.ReleaseAndGetAddressOf());
  auto asset = Create<IIviHardwareAsset>(CLSID_IviHardwareAsset);
  asset->put_Name(B(u"Only"));
  ASSERT_EQ(assets->Add(asset.Get()), S_OK);
  const std::string file = PathOf("small.xml");
  ASSERT_EQ(small->Serialize(Path(file)), S_OK);
  // The expected text is taken from a store that holds one asset and nothing else, so anything
  // left over from the filled store below shows up as a difference.
  const std::string expected = Dump(small.Get());

  auto store = NewStore();
  FillWithEveryKind(store.Get());
  // Fetched while the store still holds modules. The file has none, so this collection must drop
  // to 0 after the load, which shows that clients may keep a collection across Deserialize. count
  // starts at -1 to tell an unwritten output from that 0.
  ComPtr<IIviSoftwareModules> modules_before;
  store->get_SoftwareModules(modules_before.ReleaseAndGetAddressOf());
  ASSERT_EQ(store->Deserialize(Path(file)), S_OK);
  EXPECT_EQ(Dump(store.Get()), expected);
  // A collection fetched before the load shows the loaded content.
  LONG count = -1;
  modules_before->get_Count(&count);
  EXPECT_EQ(count, 0);
}

TEST_F(StoreFile, MissingFileIsAnEmptyStore) {
  const std::string empty_dump = Dump(NewStore().Get());
  auto store = NewStore();
  // The store is filled first, so the comparison with an empty dump proves that loading a missing
  // file clears the old content.
  FillWithEveryKind(store.Get());
  const std::string missing = PathOf("never-written.xml");
  ASSERT_EQ(store->Deserialize(Path(missing)), S_OK);
  EXPECT_EQ(Dump(store.Get()), empty_dump);
  // The location is taken over although nothing was there to read, unlike after a load that fails.
  EXPECT_EQ(Location(store.Get(), &IIviConfigStore::get_ActualLocation), missing);
  EXPECT_FALSE(fs::exists(missing)) << "loading must not create the file";

  // The master store of a fresh state directory does not exist yet either.
  Bstr master;
  ASSERT_EQ(store->get_MasterLocation(master.GetAddressOf()), S_OK);
  EXPECT_EQ(store->Deserialize(master), S_OK);
}

// what serves both as the printed value and as the last part of the test name, so it must consist
// of letters, digits and underscores and be unique in the list. content is a std::string because
// one case contains a zero byte.
struct DamagedCase {
  const char* what;
  std::string content;
};

// gtest finds this overload by argument type and prints the short name in place of the raw bytes
// of the struct.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.what; }

// Head and tail wrap the fragments below in a valid document of format version 1, so a case that
// uses both fails for its fragment alone.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<IviConfigurationStore formatVersion=\"1\">";
const std::string kTail = "</IviConfigurationStore>";

class DamagedFile : public StoreFile, public ::testing::WithParamInterface<DamagedCase> {};

// Runs once per DamagedCase. The load has to be all or nothing: the code says corrupt, the text
// names the file, the filled store dumps as before, and the location stays empty because no load
// has succeeded.
TEST_P(DamagedFile, FailsClearlyAndLeavesTheStoreAsItWas) {
  const std::string file = PathOf("damaged.xml");
  WriteFile(file, GetParam().content);
  auto store = NewStore();
  FillWithEveryKind(store.Get());
  const std::string before = Dump(store.Get());

  Failure failure = FailureOf(store->Deserialize(Path(file)));
  EXPECT_EQ(failure.hr, E_IVICONFIG_CORRUPT_FILE);
  EXPECT_THAT(failure.description, HasSubstr(file));
  EXPECT_EQ(Dump(store.Get()), before);
  EXPECT_EQ(Location(store.Get(), &IIviConfigStore::get_ActualLocation), "");
}

// The cases go from content that is no XML, through a wrong root element or version, to items with
// a missing name or a bad value. Numbers must be consumed whole and fit: "15x" may not pass as 15,
// "1,0" may not pass as 1, and 99999999999 is beyond the 2147483647 of a 32-bit LONG. The binary
// case passes its length of 6, without which the string would end at its leading zero byte. The
// lambda turns each what into the name of its test.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFile,
    ::testing::Values(
        DamagedCase{"EmptyFile", ""},
        DamagedCase{"NotXml", "IviConfigurationStore = 1\n"},
        DamagedCase{"Truncated", kHead + "<HardwareAssets><HardwareAsset name=\"A\" ioResourceDesc"},
        DamagedCase{"BinaryGarbage", std::string("\0\xff\xfe<\x01\x02", 6)},
        DamagedCase{"OtherDocument", "<?xml version=\"1.0\"?><Settings formatVersion=\"1\"/>"},
        DamagedCase{"UnknownFormatVersion", "<IviConfigurationStore formatVersion=\"2\"/>"},
        DamagedCase{"ItemWithoutName", kHead + "<HardwareAssets><HardwareAsset ioResourceDescriptor=\"x\"/></HardwareAssets>" + kTail},
        DamagedCase{"ItemWithEmptyName", kHead + "<LogicalNames><LogicalName name=\"\"/></LogicalNames>" + kTail},
        DamagedCase{"NumberWithTrailingText",
                    kHead + "<SoftwareModules><SoftwareModule name=\"M\"><PhysicalName name=\"CH\">"
                            "<PhysicalRange name=\"R\" min=\"0\" max=\"15x\"/></PhysicalName></SoftwareModule></SoftwareModules>" + kTail},
        DamagedCase{"NumberWithDecimalComma",
                    kHead + "<PublishedAPIs><PublishedAPI name=\"A\" majorVersion=\"1,0\" minorVersion=\"0\" type=\"IVI-C\"/></PublishedAPIs>" + kTail},
        DamagedCase{"NumberTooLarge",
                    kHead + "<Sessions><DriverSession name=\"S\"><VirtualName name=\"V\"><VirtualRange name=\"R\" min=\"0\" "
                            "max=\"99999999999\" startingPhysicalIndex=\"0\"/></VirtualName></DriverSession></Sessions>" + kTail},
        DamagedCase{"MissingNumber", kHead + "<PublishedAPIs><PublishedAPI name=\"A\" minorVersion=\"0\"/></PublishedAPIs>" + kTail},
        DamagedCase{"BadBoolean", kHead + "<Sessions><DriverSession name=\"S\" simulate=\"yes\"/></Sessions>" + kTail}),
    [](const auto& info) { return std::string(info.param.what); });

// A reference loading cannot join up keeps its name; asking for its object
// names both ends, and so does asking for one that was never set.
TEST_F(StoreFile, ReferencesToAbsentObjectsKeepTheirNamesAndSaySo) {
  const std::string file = PathOf("dangling.xml");
  // Session S names a module and an asset that the file does not define, and logical name L a
  // session. Bare and Loose carry no reference at all, which has to give a different message.
  WriteFile(file, kHead +
                      "<Sessions><DriverSession name=\"S\" softwareModule=\"M\" hardwareAsset=\"A\"/>"
                      "<Session name=\"Bare\"/></Sessions>"
                      "<LogicalNames><LogicalName name=\"L\" session=\"Gone\"/><LogicalName name=\"Loose\"/>"
                      "</LogicalNames>" + kTail);
  auto store = NewStore();
  // Open references are no damage: the load succeeds, where a malformed item would make it fail.
  ASSERT_EQ(store->Deserialize(Path(file)), S_OK);
  ComPtr<IIviSessions> sessions;
  ComPtr<IIviLogicalNames> logical_names;
  store->get_Sessions(sessions.ReleaseAndGetAddressOf());
  store->get_LogicalNames(logical_names.ReleaseAndGetAddressOf());
  ComPtr<IIviSession> s, bare;
  ComPtr<IIviLogicalName> l, loose;
  ASSERT_EQ(sessions->get_Item(Variant::String(u"S"), s.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(sessions->get_Item(Variant::String(u"Bare"), bare.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(logical_names->get_Item(Variant::String(u"L"), l.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(logical_names->get_Item(Variant::String(u"Loose"), loose.ReleaseAndGetAddressOf()), S_OK);

  Bstr name;
  // The name getters work without the object, so a client can still show what a reference points
  // to.
  ASSERT_EQ(l->get_SessionName(name.GetAddressOf()), S_OK);
  EXPECT_EQ(name.Utf8(), "Gone");
  ASSERT_EQ(s->get_SoftwareModuleName(name.GetAddressOf()), S_OK);
  EXPECT_EQ(name.Utf8(), "M");

  ComPtr<IIviSoftwareModule> module;
  ComPtr<IIviHardwareAsset> asset;
  ComPtr<IIviSession> session;
  // The entries of a braced list are evaluated in order, so each failure is captured with its own
  // description before the next call runs.
  const std::pair<Failure, std::string> cases[] = {
      {FailureOf(s->get_SoftwareModule(module.ReleaseAndGetAddressOf())),
       "The software module \"M\" of the session \"S\" is not in the store."},
      {FailureOf(s->get_HardwareAsset(asset.ReleaseAndGetAddressOf())),
       "The hardware asset \"A\" of the session \"S\" is not in the store."},
      {FailureOf(bare->get_HardwareAsset(asset.ReleaseAndGetAddressOf())),
       "The session \"Bare\" has no hardware asset."},
      {FailureOf(l->get_Session(session.ReleaseAndGetAddressOf())),
       "The session \"Gone\" of the logical name \"L\" is not in the store."},
      {FailureOf(loose->get_Session(session.ReleaseAndGetAddressOf())), "The logical name \"Loose\" has no session."},
  };
  for (const auto& [failure, text] : cases) {
    EXPECT_EQ(failure.hr, E_IVICONFIG_NOT_FOUND) << text;
    EXPECT_EQ(failure.description, text);
  }
  // None of the failed calls may have handed out an object.
  EXPECT_FALSE(module || asset || session);
}

TEST_F(StoreFile, OversizedFileIsRefusedWithoutBeingParsed) {
  const std::string file = PathOf("huge.xml");
  // The document is well formed, with 17 MiB of blanks between head and tail, so only its size can
  // be the reason for the refusal. The code is the one for corrupt files; the text tells the two
  // apart.
  WriteFile(file, kHead + std::string(17 * 1024 * 1024, ' ') + kTail);
  auto store = NewStore();
  Failure failure = FailureOf(store->Deserialize(Path(file)));
  EXPECT_EQ(failure.hr, E_IVICONFIG_CORRUPT_FILE);
  EXPECT_THAT(failure.description, HasSubstr("too large"));
}

TEST_F(StoreFile, UnreadableLocationFailsAsAReadError) {
  const std::string dir = PathOf("a-directory");
  // The directory exists, so this is not the missing file that counts as an empty store, and there
  // is no content that could be called corrupt.
  fs::create_directories(dir);
  auto store = NewStore();
  Failure failure = FailureOf(store->Deserialize(Path(dir)));
  EXPECT_EQ(failure.hr, E_IVICONFIG_READ_FAILED);
  EXPECT_THAT(failure.description, HasSubstr(dir));
}

TEST_F(StoreFile, FailedSerializeReportsAndLeavesNothingBehind) {
  auto store = NewStore();
  FillWithEveryKind(store.Get());
  // The parent directory is missing. Serialize must fail and name the file, and must not create
  // the directory on the way.
  const std::string file = PathOf("no-such-dir/store.xml");
  Failure failure = FailureOf(store->Serialize(Path(file)));
  EXPECT_EQ(failure.hr, E_IVICONFIG_WRITE_FAILED);
  EXPECT_THAT(failure.description, HasSubstr(file));
  EXPECT_FALSE(fs::exists(PathOf("no-such-dir")));
}

TEST_F(StoreFile, SerializeReplacesTheFileInOneStepKeepingItsMode) {
  const fs::path dir = vek::sys::StateDir() / "replace";
  fs::create_directories(dir);
  const std::string file = (dir / "store.xml").string();
  WriteFile(file, "old content");
  // The mode is set before the save because a file that takes the place of another starts with a
  // mode of its own; 0640 has to be carried over.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);

  auto store = NewStore();
  FillWithEveryKind(store.Get());
  ASSERT_EQ(store->Serialize(Path(file)), S_OK);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // Sorted beforehand, as a directory is listed in no particular order.
  std::sort(names.begin(), names.end());
  // The lock file that saves of several processes share stays; no temporary file may.
  EXPECT_EQ(names, (std::vector<std::string>{"store.xml", "store.xml.lock"})) << "no temporary file may stay";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask removes the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_THAT(ReadFile(file), HasSubstr("QuelmorVek"));
}

// A store is written as documents are: through a symbolic link (its target
// replaced, the link kept, the lock beside the target), and a read-only one
// is refused with the reason and left as it was.
TEST_F(StoreFile, SerializeWritesThroughALinkAndRefusesAReadOnlyStore) {
  const fs::path dir = vek::sys::StateDir() / "shared";
  fs::create_directories(dir / "real");
  // Target and link lie in different directories, so the listing below shows on which side the
  // lock was created.
  const fs::path real = dir / "real" / "store.xml";
  const fs::path link = dir / "store.xml";
  WriteFile(real.string(), "old content");
  fs::create_symlink(real, link);

  auto store = NewStore();
  FillWithEveryKind(store.Get());
  ASSERT_EQ(store->Serialize(Path(link.string())), S_OK) << FailureOf(E_FAIL).description;
  EXPECT_TRUE(fs::is_symlink(link));
  // The link must still point to the same target; a save that replaced the path it was given would
  // have turned the link into a plain file.
  EXPECT_EQ(fs::read_symlink(link), real);
  EXPECT_THAT(ReadFile(real.string()), HasSubstr("QuelmorVek"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "real")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"store.xml", "store.xml.lock"}));

  // Both ways of naming the file are tried. Replacing a file by renaming needs write permission on
  // its directory and not on the file, so the refusal has to come from looking at the mode of the
  // store itself.
  for (const fs::path& named : {link, real}) {
    SCOPED_TRACE(named.string());
    ASSERT_EQ(::chmod(real.c_str(), 0444), 0);
    const std::string before = ReadFile(real.string());
    auto other = NewStore();
    Failure failure = FailureOf(other->Serialize(Path(named.string())));
    EXPECT_EQ(failure.hr, E_IVICONFIG_WRITE_FAILED);
    // The message carries the path as the caller gave it, the link in the first round and the
    // target in the second.
    EXPECT_THAT(failure.description, HasSubstr(named.string()));
    // The reason is taken from the system's own text for EACCES, so the test does not depend on
    // its wording.
    EXPECT_THAT(failure.description, HasSubstr(std::generic_category().message(EACCES)));
    EXPECT_EQ(ReadFile(real.string()), before);
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

TEST_F(StoreFile, FileNameIsRequired) {
  auto store = NewStore();
  // COM treats a null BSTR and an empty one as the same empty string, so both must be refused.
  // Detach passes ownership of the empty string to the loop, which frees it at the end of the
  // round; SysFreeString accepts null.
  for (BSTR name : {static_cast<BSTR>(nullptr), Bstr(u"").Detach()}) {
    EXPECT_EQ(FailureOf(store->Serialize(name)).hr, E_INVALIDARG);
    EXPECT_EQ(FailureOf(store->Deserialize(name)).hr, E_INVALIDARG);
    SysFreeString(name);
  }
}

}  // namespace
}  // namespace vek::ivi::test
