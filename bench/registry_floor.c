// A second floor for `compile`: the hashing floor (every spec file SHA-256'd
// once and every markdown section on its own) plus the work a registry
// needs beyond hashing that no faster code can leave out: the listing of
// every directory of the repository that the link guard walks (all but
// .git and the derived tree), the text normalisation under the digests (a
// BOM dropped, CR LF and lone CR made LF: a scan for CR, and a copy only
// for a text that has one), libyaml's own event parse of each frontmatter
// block (the least any reader built on libyaml does), the corpus digest,
// and reading each committed shard and comparing it byte for byte.
//
// Usage: registry_floor SHARD_DIR [REPO] < spec-paths   (one spec.md path a line)
// Build: cc -O2 registry_floor.c -lcrypto -lyaml -o registry_floor
#include <dirent.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <yaml.h>

static void digest(const char *p, size_t n, unsigned char *out) {
  unsigned int len;
  EVP_Digest(p, n, out, &len, EVP_sha256(), NULL);
}

static size_t read_file(const char *path, char **buf, size_t *cap) {
  FILE *f = fopen(path, "rb");
  if (!f) return (size_t)-1;
  size_t n = 0, r;
  while ((r = fread(*buf + n, 1, *cap - n, f)) > 0) {
    n += r;
    if (n == *cap) *buf = realloc(*buf, *cap *= 2);
  }
  fclose(f);
  return n;
}

// Drops a leading BOM and makes every CR LF and lone CR an LF; a text
// without a CR is left where it is.
static size_t normalise(const char *in, size_t n, char *out, const char **text) {
  size_t i = 0, o = 0;
  if (n >= 3 && !memcmp(in, "\xEF\xBB\xBF", 3)) i = 3;
  if (!memchr(in + i, '\r', n - i)) {
    *text = in + i;
    return n - i;
  }
  *text = out;
  for (; i < n; i++) {
    if (in[i] == '\r') {
      out[o++] = '\n';
      if (i + 1 < n && in[i + 1] == '\n') i++;
    } else {
      out[o++] = in[i];
    }
  }
  return o;
}

// Every entry of every directory below dir, the way the link guard lists
// them: by type, without a look at any file.
static size_t walk(const char *dir) {
  DIR *d = opendir(dir);
  if (!d) return 0;
  size_t entries = 0;
  struct dirent *entry;
  char path[4096];
  while ((entry = readdir(d))) {
    const char *name = entry->d_name;
    if (!strcmp(name, ".") || !strcmp(name, "..")) continue;
    entries++;
    if (entry->d_type != DT_DIR || !strcmp(name, ".git") || !strcmp(name, ".derived")) continue;
    snprintf(path, sizeof path, "%s/%s", dir, name);
    entries += walk(path);
  }
  closedir(d);
  return entries;
}

static size_t yaml_events(const char *p, size_t n) {
  yaml_parser_t parser;
  yaml_event_t event;
  size_t count = 0;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, (const unsigned char *)p, n);
  for (;;) {
    if (!yaml_parser_parse(&parser, &event)) break;
    int done = event.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&event);
    count++;
    if (done) break;
  }
  yaml_parser_delete(&parser);
  return count;
}

int main(int argc, char **argv) {
  char path[4096];
  size_t files = 0, bytes = 0, sections = 0, events = 0, shards = 0;
  unsigned char acc = 0, md[32];
  size_t cap = 1 << 20, ncap = 1 << 20, scap = 1 << 20;
  char *buf = malloc(cap), *norm = malloc(ncap), *shard = malloc(scap), *copy = malloc(scap);
  size_t hcap = 65536, *starts = malloc(sizeof(size_t) * hcap);
  int *levels = malloc(sizeof(int) * hcap);
  EVP_MD_CTX *corpus = EVP_MD_CTX_new();
  EVP_DigestInit_ex(corpus, EVP_sha256(), NULL);
  size_t listed = argc > 2 ? walk(argv[2]) : 0;
  while (fgets(path, sizeof path, stdin)) {
    path[strcspn(path, "\n")] = 0;
    size_t n = read_file(path, &buf, &cap);
    if (n == (size_t)-1) continue;
    if (ncap < n + 1) norm = realloc(norm, ncap = n + 1);
    const char *text;
    n = normalise(buf, n, norm, &text);
    files++;
    bytes += n;
    digest(text, n, md);
    acc ^= md[0];
    EVP_DigestUpdate(corpus, path, strlen(path));
    EVP_DigestUpdate(corpus, md, sizeof md);
    // The frontmatter block: from after the first line to the next "---" line.
    const char *block = memchr(text, '\n', n);
    const char *body = text;
    if (block) {
      block++;
      const char *end = block;
      while (end < text + n && strncmp(end, "---", 3) != 0) {
        const char *next = memchr(end, '\n', (size_t)(text + n - end));
        end = next ? next + 1 : text + n;
      }
      events += yaml_events(block, (size_t)(end - block));
      body = end;
    }
    size_t nh = 0, start = (size_t)(body - text);
    int fence = 0;
    for (size_t i = start; i < n;) {
      size_t e = i;
      while (e < n && text[e] != '\n') e++;
      if (e - i >= 3 && (!strncmp(text + i, "```", 3) || !strncmp(text + i, "~~~", 3))) {
        fence = !fence;
      } else if (!fence && text[i] == '#') {
        int lv = 0;
        while (i + lv < e && text[i + lv] == '#') lv++;
        if (lv <= 6 && (i + lv == e || text[i + lv] == ' ')) {
          if (nh == hcap) {
            starts = realloc(starts, sizeof(size_t) * (hcap *= 2));
            levels = realloc(levels, sizeof(int) * hcap);
          }
          starts[nh] = i;
          levels[nh++] = lv;
        }
      }
      i = e + 1;
    }
    for (size_t h = 0; h < nh; h++) {
      size_t end = n;
      for (size_t k = h + 1; k < nh; k++)
        if (levels[k] <= levels[h]) {
          end = starts[k];
          break;
        }
      digest(text + starts[h], end - starts[h], md);
      acc ^= md[0];
      sections++;
    }
  }
  EVP_DigestFinal_ex(corpus, md, NULL);
  acc ^= md[0];
  // The committed shards, each read and compared with bytes of its own size.
  if (argc > 1) {
    DIR *dir = opendir(argv[1]);
    struct dirent *entry;
    while (dir && (entry = readdir(dir))) {
      size_t len = strlen(entry->d_name);
      if (len < 5 || strcmp(entry->d_name + len - 5, ".json")) continue;
      snprintf(path, sizeof path, "%s/%s", argv[1], entry->d_name);
      size_t n = read_file(path, &shard, &scap);
      if (n == (size_t)-1) continue;
      copy = realloc(copy, scap);
      memcpy(copy, shard, n);
      acc ^= (unsigned char)(memcmp(copy, shard, n) == 0);
      shards++;
    }
    if (dir) closedir(dir);
  }
  printf("%zu entries listed, %zu files, %zu bytes, %zu sections, %zu yaml events, %zu shards (%u)\n",
         listed, files, bytes, sections, events, shards, acc);
  return 0;
}
