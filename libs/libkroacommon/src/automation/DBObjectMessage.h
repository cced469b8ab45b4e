#ifndef HEKT_AUTOMATION_DBOBJECTMESSAGE_H
#define HEKT_AUTOMATION_DBOBJECTMESSAGE_H

// Messages that carry a table of database objects, and the texts that stand
// for object IDs the server has still to assign. Callers may rely on:
//  - A table message holds "drg_key" (int32) and "drg_obj" (the objects'
//    archives as sub-messages), item i of one belonging to item i of the
//    other, in the table's order; its what-code is the last object's type
//    code.
//  - Parsing adds to the table without clearing it; the sub-messages are
//    shared with the message, not copied.
//  - A last-generated-ID token is "%lgid=" + the type name + "%" with every
//    '/' written as '_'. Expansion replaces every occurrence of each token
//    in the order the tokens first appear, and stops at the first token
//    whose type the table lacks (later occurrences of tokens already
//    expanded are still replaced). It takes time linear in the text for
//    texts whose tokens do not share their '%' characters.

#include "automation/HektDBObject.h"

namespace hekt {

typedef morvel::Hashtable<int32, morvel::Ref<HektDBObject> > DBObjectTable;
typedef morvel::Hashtable<int32, morvel::Ref<morvel::Message> > DBObjectArchiveTable;
typedef morvel::Hashtable<morvel::String, uint32> GeneratedIDTable;

// A pooled message with every object of table; null for an empty table, a
// null object, or when a message or field cannot be had.
morvel::Ref<morvel::Message> MakeDBObjectMessage(const DBObjectTable &table);
// Puts each key and its archive into table; -1 when a key is missing or the
// table cannot grow (the entries put before stay).
int ParseDBObjectMessage(const morvel::Message &message, DBObjectArchiveTable &table);

// Adds "drg_desc": singular when message holds exactly one "drg_obj" item,
// else plural.
int AddDBObjectDescription(morvel::Message &message, const morvel::String &singular, const morvel::String &plural);
int ParseDBObjectDescription(const morvel::Message &message, morvel::String &description);

morvel::String GetLastGeneratedIDTokenForType(const morvel::String &typeName);
// Replaces the tokens of text by their IDs from ids (decimal). Outside a
// command batch a text with a token logs one line at level 1 and gives -1,
// unchanged; -1 also when memory runs out (text unchanged).
int ExpandLastGeneratedIDTokens(morvel::String &text, const GeneratedIDTable &ids, bool inCommandBatch);

// "^TBD^": stands for the ID of an object still to be created. One shared
// instance, built by the first call (safe across threads).
const morvel::String &GetCreateObjectMagicIDToken();

}  // namespace hekt

#endif
