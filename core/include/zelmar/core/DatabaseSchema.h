#pragma once

// The SQLite schema of the core's memory database "LTM.db".
//
// A node is one place of the memory with the signature of one image. Nodes
// are linked to their neighbours in time and to the places they closed a
// loop with. When the memory merges a node into another, the merged node
// keeps its row and records the node that absorbed it in parent_id: such a
// node is a child, and "ignore children" readers skip it. Raw images are
// kept encoded (the bytes of a PNG or JPEG file) beside their node. Visual
// words keep their descriptor; Map_Node_Word ties each keypoint of a
// signature to its word.

namespace zelmar {
namespace db {

// Stored in Admin.version; raised whenever the tables below change in a way
// older readers cannot follow (the dictionary columns of Admin, which they
// never read, are added to older files).
constexpr int kSchemaVersion = 2;

// Link.type values.
enum LinkType { kLinkNeighbor = 0, kLinkLoopClosure = 1 };

// Creates every table and index of an empty database; run with sqlite3_exec.
constexpr const char* kSchema = R"sql(
CREATE TABLE Admin (
    version INTEGER NOT NULL,
    time_enter DATE NOT NULL DEFAULT CURRENT_TIMESTAMP,
    -- The dictionary the words come from: 'incremental' or 'fixed', the
    -- length of a descriptor and, for a fixed one, its file's checksum.
    dictionary_kind TEXT,
    dictionary_dimension INTEGER,
    dictionary_checksum TEXT
);
CREATE TABLE Node (
    id INTEGER PRIMARY KEY NOT NULL CHECK (id > 0),
    weight INTEGER NOT NULL DEFAULT 0,
    parent_id INTEGER DEFAULT NULL REFERENCES Node(id),
    -- Where the place was when saved: 0 long-term, 1 working, 2 short-term memory.
    memory INTEGER NOT NULL DEFAULT 0,
    time_enter DATE NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE Link (
    from_id INTEGER NOT NULL REFERENCES Node(id) ON DELETE CASCADE,
    to_id INTEGER NOT NULL REFERENCES Node(id) ON DELETE CASCADE,
    type INTEGER NOT NULL CHECK (type IN (0, 1)),
    PRIMARY KEY (from_id, to_id)
);
CREATE TABLE Image (
    id INTEGER PRIMARY KEY NOT NULL REFERENCES Node(id) ON DELETE CASCADE,
    data BLOB NOT NULL
);
CREATE TABLE Word (
    id INTEGER PRIMARY KEY NOT NULL CHECK (id > 0),
    descriptor_size INTEGER NOT NULL,
    descriptor BLOB NOT NULL,
    time_enter DATE NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE Map_Node_Word (
    node_id INTEGER NOT NULL REFERENCES Node(id) ON DELETE CASCADE,
    word_id INTEGER NOT NULL REFERENCES Word(id) ON DELETE CASCADE,
    pos_x REAL NOT NULL,
    pos_y REAL NOT NULL,
    size REAL NOT NULL,
    angle REAL NOT NULL,
    response REAL NOT NULL
);
CREATE INDEX IDX_Node_parent_id ON Node (parent_id);
CREATE INDEX IDX_Link_to_id ON Link (to_id);
CREATE INDEX IDX_Map_Node_Word_node_id ON Map_Node_Word (node_id);
CREATE INDEX IDX_Map_Node_Word_word_id ON Map_Node_Word (word_id);
INSERT INTO Admin (version) VALUES (2);
)sql";

// The ids of the raw images in id order; ?1 non-zero skips children. An
// image without a node row is not a child.
constexpr const char* kSelectImageIds = "SELECT Image.id FROM Image LEFT JOIN Node ON Node.id = Image.id "
                                        "WHERE ?1 = 0 OR Node.parent_id IS NULL ORDER BY Image.id";
// The encoded bytes of the raw image ?1.
constexpr const char* kSelectImageData = "SELECT data FROM Image WHERE id = ?1";

} // namespace db
} // namespace zelmar
