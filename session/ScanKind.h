#pragma once
// The two ways a Source is scanned. Quick reads only the structures of the
// file system that starts at the chosen sector and trusts them; Deep reads
// every sector and finds file systems and files wherever they lie.
enum class ScanKind { Quick, Deep };
