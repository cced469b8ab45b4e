#ifndef MORVEL_REGEX_NUMERICQUERYFILTER_H
#define MORVEL_REGEX_NUMERICQUERYFILTER_H

// Query filters that compare one number, point or rectangle item of a
// message with a constant: the item t at (field name, index), or the
// default value when it is missing and assume-default is set, is first
// masked and then compared with the value v. Callers may rely on:
//  - Mask operators (integers and bools, computed in the item's own type,
//    so int8 and int16 results are cut to their width and a bool result is
//    true whenever its bits are not zero): 0 t, 1 m AND t, 2 m OR t,
//    3 m XOR t, 4 NOT (m AND t), 5 NOT (m OR t), 6 NOT (t XOR m), above 6 t.
//    For floats, doubles, points and rectangles any mask operator but 0
//    tests zero (every coordinate 0) instead of t.
//  - Operators: 0 t == v, 1 t < v, 2 t > v, 3 t <= v, 4 t >= v, 5 t != v,
//    above 5 never. Integers compare signed, bools false below true, floats
//    and doubles by IEEE (with a NaN only 5 holds). Points order by x, then
//    y; rectangles by left, then top, right and bottom; for them 3 is "not
//    greater" and 4 "not less".
//  - Archive, after "fn" and "idx": "op" and "mop" (int8) when not 0, "val"
//    item 0 the value, "msk" the mask, and "val" item 1 the default when it
//    is assumed. A restore needs "val" of exactly the item size; a missing or
//    odd-sized "msk" restores as zero.

#include <cstring>

#include "regex/QueryFilter.h"
#include "util/Point.h"
#include "util/Rect.h"

namespace morvel {

namespace numeric_query_filter {

// The tested value after the mask operation.
template <typename T>
T MaskedValue(T x, T m, uint8 maskOp)
{
  switch (maskOp) {
    case 1: return static_cast<T>(m & x);
    case 2: return static_cast<T>(m | x);
    case 3: return static_cast<T>(m ^ x);
    case 4: return static_cast<T>(~(m & x));
    case 5: return static_cast<T>(~(m | x));
    case 6: return static_cast<T>(~(x ^ m));
    default: return x;
  }
}

inline bool MaskedValue(bool x, bool m, uint8 maskOp)
{
  const int bits = MaskedValue(static_cast<int>(x), static_cast<int>(m), maskOp);
  return bits != 0;
}

inline float32 MaskedValue(float32 x, float32, uint8 maskOp) { return (maskOp == 0) ? x : 0.0f; }
inline float64 MaskedValue(float64 x, float64, uint8 maskOp) { return (maskOp == 0) ? x : 0.0; }
inline Point MaskedValue(const Point &x, const Point &, uint8 maskOp) { return (maskOp == 0) ? x : Point(0, 0); }
inline Rect MaskedValue(const Rect &x, const Rect &, uint8 maskOp) { return (maskOp == 0) ? x : Rect(0, 0, 0, 0); }

template <typename T>
bool Compare(const T &t, const T &v, uint8 op)
{
  switch (op) {
    case 0: return t == v;
    case 1: return t < v;
    case 2: return t > v;
    case 3: return t <= v;
    case 4: return t >= v;
    case 5: return t != v;
    default: return false;
  }
}

// Coordinates in order of precedence: the first that differs decides.
template <uint32 N>
bool CompareCoordinates(const float32 (&t)[N], const float32 (&v)[N], uint8 op)
{
  int order = 0;  // -1 t before v, 1 t after v
  bool equal = true;
  for (uint32 i = 0; i < N; i++) {
    if (!(t[i] == v[i])) equal = false;
    if ((order == 0) && (t[i] < v[i])) order = -1;
    if ((order == 0) && (t[i] > v[i])) order = 1;
  }
  switch (op) {
    case 0: return equal;
    case 1: return order < 0;
    case 2: return order > 0;
    case 3: return order <= 0;
    case 4: return order >= 0;
    case 5: return !equal;
    default: return false;
  }
}

inline bool Compare(const Point &t, const Point &v, uint8 op)
{
  const float32 tc[2] = {t.x, t.y}, vc[2] = {v.x, v.y};
  return CompareCoordinates(tc, vc, op);
}

inline bool Compare(const Rect &t, const Rect &v, uint8 op)
{
  const float32 tc[4] = {t.left, t.top, t.right, t.bottom}, vc[4] = {v.left, v.top, v.right, v.bottom};
  return CompareCoordinates(tc, vc, op);
}

inline void SetZero(bool &x) { x = false; }
template <typename T>
void SetZero(T &x)
{
  x = T(0);
}
inline void SetZero(Point &x) { x = Point(0, 0); }
inline void SetZero(Rect &x) { x = Rect(0, 0, 0, 0); }

}  // namespace numeric_query_filter

template <typename T, uint32 ItemTypeCode, uint32 FilterTypeCode>
class NumericQueryFilter : public ValueQueryFilter
{
public:
  NumericQueryFilter() : _op(0), _maskOp(0), _assumeDefault(false)
  {
    numeric_query_filter::SetZero(_value);
    numeric_query_filter::SetZero(_mask);
    numeric_query_filter::SetZero(_default);
  }
  NumericQueryFilter(const String &fieldName, uint8 op, const T &value, uint32 index = 0)
    : ValueQueryFilter(fieldName, index), _value(value), _op(op), _maskOp(0), _assumeDefault(false)
  {
    numeric_query_filter::SetZero(_mask);
    numeric_query_filter::SetZero(_default);
  }

  virtual int SaveToArchive(Message &archive) const
  {
    if (ValueQueryFilter::SaveToArchive(archive) != 0) return -1;
    if ((_op != 0) && (archive.AddInt8("op", static_cast<int8>(_op)) != 0)) return -1;
    if ((_maskOp != 0) && (archive.AddInt8("mop", static_cast<int8>(_maskOp)) != 0)) return -1;
    if (archive.AddDataAux("val", &_value, sizeof(T), ItemTypeCode, false) != 0) return -1;
    if (archive.AddDataAux("msk", &_mask, sizeof(T), ItemTypeCode, false) != 0) return -1;
    if (_assumeDefault && (archive.AddDataAux("val", &_default, sizeof(T), ItemTypeCode, false) != 0)) return -1;
    return 0;
  }

  virtual int SetFromArchive(const Message &archive)
  {
    _assumeDefault = false;
    if (ValueQueryFilter::SetFromArchive(archive) != 0) return -1;
    const void *value = nullptr;
    if (!FindItem(archive, "val", 0, &value)) return -1;
    int8 op = 0;
    _op = (archive.FindInt8("op", 0, op) == 0) ? static_cast<uint8>(op) : 0;
    memcpy(&_value, value, sizeof(T));
    _maskOp = (archive.FindInt8("mop", 0, op) == 0) ? static_cast<uint8>(op) : 0;
    const void *mask = nullptr;
    if (FindItem(archive, "msk", 0, &mask)) {
      memcpy(&_mask, mask, sizeof(T));
    } else {
      numeric_query_filter::SetZero(_mask);
    }
    const void *defaultValue = nullptr;
    if (FindItem(archive, "val", 1, &defaultValue)) {
      _assumeDefault = true;
      memcpy(&_default, defaultValue, sizeof(T));
    }
    return 0;
  }

  virtual uint32 TypeCode() const { return FilterTypeCode; }

  virtual bool Matches(ConstRef<Message> &msg, const DataNode * /*optNode*/) const
  {
    T item;
    const void *found = nullptr;
    if (!msg.IsNull() && FindItem(*msg, GetFieldName(), GetIndex(), &found)) {
      memcpy(&item, found, sizeof(T));
    } else if (_assumeDefault) {
      item = _default;
    } else {
      return false;
    }
    return numeric_query_filter::Compare(numeric_query_filter::MaskedValue(item, _mask, _maskOp), _value, _op);
  }

  void SetValue(const T &value) { _value = value; }
  const T &GetValue() const { return _value; }
  void SetMask(uint8 maskOp, const T &mask)
  {
    _maskOp = maskOp;
    _mask = mask;
  }
  const T &GetMask() const { return _mask; }
  uint8 GetMaskOperator() const { return _maskOp; }
  void SetOperator(uint8 op) { _op = op; }
  uint8 GetOperator() const { return _op; }
  // With assume-default set, a message without the item is judged as if it held defaultValue.
  void SetAssumeDefault(bool assumeDefault, const T &defaultValue)
  {
    _assumeDefault = assumeDefault;
    _default = defaultValue;
  }
  bool GetAssumeDefault() const { return _assumeDefault; }
  const T &GetDefaultValue() const { return _default; }

private:
  // Item index of the field as stored, only when it is exactly one T.
  static bool FindItem(const Message &msg, const String &name, uint32 index, const void **item)
  {
    uint32 numBytes = 0;
    return (msg.FindData(name, ItemTypeCode, index, item, &numBytes) == 0) && (numBytes == sizeof(T));
  }

  T _value;
  T _mask;
  uint8 _op;
  uint8 _maskOp;
  bool _assumeDefault;
  T _default;
};

typedef NumericQueryFilter<bool, MORVEL_BOOL_TYPE, QUERY_FILTER_TYPE_BOOL> BoolQueryFilter;
typedef NumericQueryFilter<float64, MORVEL_DOUBLE_TYPE, QUERY_FILTER_TYPE_DOUBLE> DoubleQueryFilter;
typedef NumericQueryFilter<float32, MORVEL_FLOAT_TYPE, QUERY_FILTER_TYPE_FLOAT> FloatQueryFilter;
typedef NumericQueryFilter<int64, MORVEL_INT64_TYPE, QUERY_FILTER_TYPE_INT64> Int64QueryFilter;
typedef NumericQueryFilter<int32, MORVEL_INT32_TYPE, QUERY_FILTER_TYPE_INT32> Int32QueryFilter;
typedef NumericQueryFilter<int16, MORVEL_INT16_TYPE, QUERY_FILTER_TYPE_INT16> Int16QueryFilter;
typedef NumericQueryFilter<int8, MORVEL_INT8_TYPE, QUERY_FILTER_TYPE_INT8> Int8QueryFilter;
typedef NumericQueryFilter<Point, MORVEL_POINT_TYPE, QUERY_FILTER_TYPE_POINT> PointQueryFilter;
typedef NumericQueryFilter<Rect, MORVEL_RECT_TYPE, QUERY_FILTER_TYPE_RECT> RectQueryFilter;

}  // namespace morvel

#endif
