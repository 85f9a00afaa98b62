// The archive commands: the sounds of PLIM.SND and the pictures PLIM_DAT.*,
// listed and written out through the same readers, limits and name rules as
// the dialogs, into one output folder and nowhere else.
#include <dirent.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "records/game_folder.h"
#include "records/picture_archive.h"
#include "records/sound_archive.h"
#include "platform/dos/dosfile.h"
#include "platform/host/host_file.h"
#include "plimtool/tool.h"

namespace plimtool {

namespace {

constexpr size_t PATH_BUFFER = 4096;
// The archives as the game names them, for messages; found without regard to case.
constexpr const char* SOUNDS_SHOWN = "PLIM.SND";
constexpr const char* PICTURES_SHOWN = "PLIM_DAT.*";

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// Names asked for on the command line: each must be one of the archive's,
// and the files are taken in the archive's order.
int check_selection(const ArchiveOptions& options, const std::string& where) {
  if (options.all == !options.names.empty())
    return fail(EXIT_USAGE, where, "name the files to write, or give --all");
  return EXIT_OK;
}

std::string joined(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + printable(name);
  return list;
}

int select_names(const std::vector<std::string>& available, const ArchiveOptions& options,
                 const std::string& where, std::vector<size_t>* chosen) {
  int status = check_selection(options, where);
  if (status != EXIT_OK) return status;
  std::vector<bool> wanted(available.size(), options.all);
  for (const std::string& name : options.names) {
    bool found = false;
    for (size_t i = 0; i < available.size(); ++i)
      if (lower(available[i]) == lower(name)) wanted[i] = found = true;
    if (!found) return fail(EXIT_USAGE, where, "holds no file called '" + name + "'; choose one of: " + joined(available));
  }
  for (size_t i = 0; i < available.size(); ++i)
    if (wanted[i]) chosen->push_back(i);
  return EXIT_OK;
}

int prepare_out_dir(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (!std::filesystem::is_directory(dir, error)) return fail(EXIT_FILE, dir, "is not a folder that can be written to");
  return EXIT_OK;
}

// One progress line, rewritten in place, only where a person watches.
struct Progress {
  bool shown;
  size_t total;
  explicit Progress(bool all, size_t count) : shown(all && host_is_terminal(HOST_STDERR)), total(count) {}
  void step(size_t done, const std::string& name) const {
    if (shown) std::fprintf(err_stream, "\r\033[K%zu/%zu %s", done, total, name.c_str());
  }
  ~Progress() {
    if (shown) std::fprintf(err_stream, "\r\033[K");
  }
};

int worse(int a, int b) { return a > b ? a : b; }

// Why an archive of the game's folder was not found, in one line that names
// the folder and what was looked for there: the folder is missing, is no
// folder, cannot be read, or holds no such file.
int no_archive(const std::string& folder, const char* looked_for, int error) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0)
    return fail(EXIT_FILE, folder, std::string(errno == ENOENT ? "no such folder" : std::strerror(errno)) +
                                       " (looked there for " + looked_for + ")");
  if (!S_ISDIR(st.st_mode)) return fail(EXIT_FILE, folder, std::string("not a folder (looked in it for ") + looked_for + ")");
  if (error != ENOENT && error != 0)
    return fail(EXIT_FILE, folder, std::string("cannot be read: ") + std::strerror(error) + " (looked there for " +
                                       looked_for + ")");
  return fail(EXIT_FILE, folder, std::string("holds no ") + looked_for + " (is it the game's folder?)");
}

// "wrote 34 PNG files to pics/": what a batch left behind, as its last line.
void summary(size_t written, size_t total, const std::string& what, const std::string& out_dir) {
  std::string dir = printable(out_dir);
  if (dir.empty() || dir.back() != '/') dir += '/';
  std::string count = written == total ? std::to_string(written) : std::to_string(written) + " of " + std::to_string(total);
  std::fprintf(out_stream, "wrote %s %s%s to %s\n", count.c_str(), what.c_str(), total == 1 ? "" : "s", dir.c_str());
}

// A batch that a signal stopped, between two files or by giving one up whole.
int stopped(size_t written, size_t total, const std::string& out_dir) {
  return report_interrupted(std::to_string(written) + " of " + std::to_string(total) + " files written into " +
                            out_dir);
}

// The files a batch has written into its folder, by their names folded to
// one case as the file layer matches them: two entries whose names differ
// only in case land on one file, and the later one must not replace the
// earlier.
class BatchOutputs {
 public:
  // False, with the refusal told and folded into status, when the file has
  // been written by an earlier entry of the batch.
  bool claim(const std::string& file, const std::string& entry, const std::string& output, int* status) const {
    auto earlier = written_.find(lower(file));
    if (earlier == written_.end()) return true;
    *status = worse(*status, fail(EXIT_USAGE, output, "not written: " + entry + " lands on the same file as " +
                                                          earlier->second + ", written before it"));
    return false;
  }
  void written(const std::string& file, const std::string& entry) { written_.emplace(lower(file), entry); }

 private:
  std::map<std::string, std::string> written_;   // folded file name -> the entry written there
};

// ---- sounds -------------------------------------------------------------------------

// The archive, open for the whole batch: read once, and never replaced by an
// output while it is held (the file layer refuses an open file).
struct SoundArchive {
  char path[PATH_BUFFER];
  std::vector<uint8_t> directory;
  uint16_t count = 0;
  int16_t file = -1;
  SoundArchive() = default;
  SoundArchive(const SoundArchive&) = delete;
  SoundArchive& operator=(const SoundArchive&) = delete;
  ~SoundArchive() {
    if (file >= 0) dos_close(file);
  }
};

// The whole directory after the count, as many entries as the count says; the dialog's limit
// of one 64 KB block is the dialog's alone.
bool read_whole_directory(int16_t file, uint16_t count, std::vector<uint8_t>* directory, uint16_t* read) {
  directory->assign(size_t(count) * SOUND_ENTRY_SIZE, 0);
  // Whole entries per block, so that a cut-off file leaves whole entries.
  constexpr uint16_t ENTRIES_PER_BLOCK = SOUND_MAX_ENTRIES;
  *read = 0;
  while (*read < count) {
    uint16_t want = uint16_t(std::min<int>(ENTRIES_PER_BLOCK, count - *read));
    uint16_t got = dos_read(file, directory->data() + size_t(*read) * SOUND_ENTRY_SIZE,
                            uint16_t(want * SOUND_ENTRY_SIZE));
    *read = uint16_t(*read + got / SOUND_ENTRY_SIZE);
    if (got < want * SOUND_ENTRY_SIZE) break;
  }
  return *read == count;
}

int open_sounds(const std::string& folder, SoundArchive* archive) {
  if (!game_path(archive->path, sizeof archive->path, folder.c_str(), SOUND_ARCHIVE_NAME))
    return fail(EXIT_FILE, folder, "path too long");
  std::string where = folder + "/" + SOUNDS_SHOWN;
  errno = 0;
  archive->file = dos_open(archive->path, DOS_READ);
  if (archive->file < 0 && (errno == ENOENT || errno == ENOTDIR)) return no_archive(folder, SOUNDS_SHOWN, errno);
  if (archive->file < 0)
    return fail(EXIT_FILE, where, std::string("cannot be opened: ") + (errno ? std::strerror(errno) : "?"));
  uint8_t count_bytes[2] = {0, 0};
  uint16_t count = dos_read(archive->file, count_bytes, 2) == 2 ? uint16_t(count_bytes[0] | count_bytes[1] << 8) : 0;
  if (!read_whole_directory(archive->file, count, &archive->directory, &archive->count))
    return fail(EXIT_DAMAGED, where, "its directory holds " + std::to_string(count) + " entries, of which " +
                                         std::to_string(archive->count) + " could be read; damaged");
  return EXIT_OK;
}

std::vector<std::string> sound_names(const SoundArchive& archive) {
  std::vector<std::string> names;
  for (uint16_t i = 0; i < archive.count; ++i)
    names.push_back(sound_entry(archive.directory.data() + i * SOUND_ENTRY_SIZE).name);
  return names;
}

// ---- pictures -----------------------------------------------------------------------

// The search says only that it found nothing; the folder itself says why.
int no_pictures(const std::string& folder) {
  DIR* listing = ::opendir(folder.c_str());
  int error = listing ? 0 : errno;
  if (listing) ::closedir(listing);
  return no_archive(folder, PICTURES_SHOWN, error == ENOTDIR ? 0 : error);
}

int find_pictures(const std::string& folder, std::vector<std::string>* names) {
  char pattern[PATH_BUFFER];
  if (!game_path(pattern, sizeof pattern, folder.c_str(), PICTURE_PATTERN)) return fail(EXIT_FILE, folder, "path too long");
  // Every picture: the dialog's limit of one 64 KB block of names is the
  // dialog's alone, and --all never stops short.
  DosFind find;
  for (int16_t found = dos_find_first(pattern, &find); found == 0; found = dos_find_next(&find))
    names->push_back(find.name);
  dos_find_end(&find);
  if (names->empty()) return no_pictures(folder);
  return EXIT_OK;
}

std::vector<uint8_t> decoded_rows;   // in the order the decoder gives them
void collect_row(int16_t, const uint8_t* pixels) {
  decoded_rows.insert(decoded_rows.end(), pixels, pixels + PICTURE_WIDTH);
}

// The picture's rows from the bottom up, the top ones the pairs never reach
// left 0, as the picture tool writes them into its TGA.
bool decode_file(const std::string& folder, const std::string& name, std::vector<uint8_t>* rows) {
  char path[PATH_BUFFER];
  if (!game_path(path, sizeof path, folder.c_str(), name.c_str())) return false;
  std::vector<uint8_t> chunk(PICTURE_CHUNK_SIZE);
  errno = 0;
  PictureSource source{dos_open(path, DOS_READ), chunk.data()};
  if (source.file < 0) return false;
  decoded_rows.clear();
  decode_picture_source(source, collect_row);
  dos_close(source.file);
  decoded_rows.resize(size_t(PICTURE_WIDTH) * size_t(PICTURE_HEIGHT), 0);
  *rows = decoded_rows;
  return true;
}

std::string tga_bytes(const uint8_t* palette, const std::vector<uint8_t>& rows) {
  std::string bytes(reinterpret_cast<const char*>(tga_header), TGA_HEADER_SIZE);
  for (int i = 0; i < PALETTE_SIZE; i += 3) {
    bytes += char(palette[i + 2]);
    bytes += char(palette[i + 1]);
    bytes += char(palette[i]);
  }
  bytes.append(reinterpret_cast<const char*>(rows.data()), rows.size());
  return bytes;
}

void png_append(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void png_no_flush(png_structp) {}

}  // namespace

bool indexed_png(const uint8_t* palette, int colours, const uint8_t* pixels, int width, int height, bool bottom_up,
                 std::string* bytes) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_bytep> lines(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    lines[size_t(y)] = const_cast<png_bytep>(pixels + size_t(bottom_up ? height - 1 - y : y) * size_t(width));
  std::vector<png_color> entries(static_cast<size_t>(colours));
  for (int i = 0; i < colours; ++i) entries[size_t(i)] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
  // libpng reports its failures by a long jump back here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, bytes, png_append, png_no_flush);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, entries.data(), colours);
  png_write_info(png, info);
  png_write_image(png, lines.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

namespace {

// An indexed 8-bit PNG with the picture tool's palette, top row first.
bool png_bytes(const uint8_t* palette, const std::vector<uint8_t>& rows, std::string* bytes) {
  return indexed_png(palette, 256, rows.data(), PICTURE_WIDTH, PICTURE_HEIGHT, true, bytes);
}

}  // namespace

int sounds_list(const std::string& game_dir) {
  SoundArchive archive;
  int status = open_sounds(game_dir, &archive);
  if (status != EXIT_OK) return status;
  for (uint16_t i = 0; i < archive.count; ++i) {
    SoundEntry entry = sound_entry(archive.directory.data() + i * SOUND_ENTRY_SIZE);
    std::fprintf(out_stream, "%-13s %10u\n", printable(entry.name).c_str(), unsigned(entry.size));
  }
  return EXIT_OK;
}

int sounds_extract(const std::string& game_dir, const ArchiveOptions& options) {
  int status = check_selection(options, game_dir + "/" + SOUNDS_SHOWN);
  if (status != EXIT_OK) return status;
  SoundArchive archive;
  status = open_sounds(game_dir, &archive);
  if (status != EXIT_OK) return status;
  std::string where = game_dir + "/PLIM.SND";
  std::vector<size_t> chosen;
  if ((status = select_names(sound_names(archive), options, where, &chosen)) != EXIT_OK) return status;
  if ((status = prepare_out_dir(options.out_dir)) != EXIT_OK) return status;

  Progress progress(options.all, chosen.size());
  BatchOutputs outputs;
  std::vector<uint8_t> buffer(SOUND_MAX_SIZE);
  size_t written = 0;
  for (size_t done = 0; done < chosen.size() && !interrupted(); ++done) {
    const uint8_t* bytes = archive.directory.data() + chosen[done] * SOUND_ENTRY_SIZE;
    SoundEntry entry = sound_entry(bytes);
    progress.step(done + 1, printable(entry.name));
    std::string what = where + ": " + printable(entry.name);
    char name[SOUND_NAME_FIELD + 1];
    if (!sound_output_name(bytes, name)) {
      status = worse(status, fail(EXIT_DAMAGED, what, "its name cannot be a file name; skipped"));
      continue;
    }
    int16_t read = read_sound_data(archive.file, entry, buffer.data());
    if (read != SOUND_READ_OK) {
      status = worse(status, fail(EXIT_DAMAGED, what, read == SOUND_TOO_BIG ? "too big to be a sound; skipped"
                                                                             : "reaches past the archive's end; skipped"));
      continue;
    }
    // Written while the archive is open, so that a stored name that is the
    // archive's own can never replace it.
    std::string reason, output = options.out_dir + "/" + name;
    if (!outputs.claim(name, printable(entry.name), output, &status)) continue;
    if (write_output(output, std::string(reinterpret_cast<const char*>(buffer.data()), entry.size), options.force,
                     &reason))
      ++written, outputs.written(name, printable(entry.name));
    else if (!interrupted()) status = worse(status, fail(EXIT_FILE, output, "not written: " + reason));
  }
  if (interrupted()) return stopped(written, chosen.size(), options.out_dir);
  summary(written, chosen.size(), "sound file", options.out_dir);
  return status;
}

int pictures_list(const std::string& game_dir) {
  std::vector<std::string> names;
  int status = find_pictures(game_dir, &names);
  if (status != EXIT_OK) return status;
  for (const std::string& name : names) {
    char tga[16];
    tga_file_name(name.c_str(), tga);
    std::fprintf(out_stream, "%-13s %s\n", printable(name).c_str(), tga);
  }
  return EXIT_OK;
}

int pictures_export(const std::string& game_dir, const ArchiveOptions& options) {
  int status = check_selection(options, game_dir);
  if (status != EXIT_OK) return status;
  std::vector<std::string> names;
  status = find_pictures(game_dir, &names);
  if (status != EXIT_OK) return status;
  std::vector<size_t> chosen;
  if ((status = select_names(names, options, game_dir, &chosen)) != EXIT_OK) return status;

  uint8_t palette[PALETTE_SIZE];
  if (!load_palette_file(PICTURE_PALETTE_PATH, palette))
    return fail(EXIT_FILE, "plimgfx/plim.pal", "the palette cannot be opened, here or in the data folder");
  if ((status = prepare_out_dir(options.out_dir)) != EXIT_OK) return status;

  Progress progress(options.all, chosen.size());
  BatchOutputs outputs;
  size_t written = 0;
  for (size_t done = 0; done < chosen.size() && !interrupted(); ++done) {
    const std::string& picture = names[chosen[done]];
    progress.step(done + 1, printable(picture));
    char name[16];
    tga_file_name(picture.c_str(), name);
    if (options.png) std::strcpy(name + std::strlen(name) - 4, ".PNG");
    std::vector<uint8_t> rows;
    if (!decode_file(game_dir, picture, &rows)) {
      std::string reason = errno ? std::string(": ") + std::strerror(errno) : "";
      status = worse(status, fail(EXIT_FILE, game_dir + "/" + printable(picture), "cannot be read" + reason));
      continue;
    }
    std::string bytes;
    if (options.png) {
      if (!png_bytes(palette, rows, &bytes)) {
        status = worse(status, fail(EXIT_FILE, name, "the PNG could not be made"));
        continue;
      }
    } else {
      bytes = tga_bytes(palette, rows);
    }
    std::string reason, output = options.out_dir + "/" + name;
    if (!outputs.claim(name, printable(picture), output, &status)) continue;
    if (write_output(output, bytes, options.force, &reason)) ++written, outputs.written(name, printable(picture));
    else if (!interrupted()) status = worse(status, fail(EXIT_FILE, output, "not written: " + reason));
  }
  if (interrupted()) return stopped(written, chosen.size(), options.out_dir);
  summary(written, chosen.size(), options.png ? "PNG file" : "TGA file", options.out_dir);
  return status;
}

}  // namespace plimtool
