/* The host's memory calls. Every block remembers its size; a request of 0
 * bytes still gives a valid pointer; the resize calls return NULL and leave
 * the block as it was when memory runs out. */
#ifndef HOST_MEMORY_H
#define HOST_MEMORY_H

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned long t_ptr_size;
typedef long t_ptr_int;

void *sysmem_newptr(t_ptr_size size);
void *sysmem_newptrclear(t_ptr_size size);
void *sysmem_resizeptr(void *ptr, t_ptr_size size);
/* As sysmem_resizeptr, and the bytes beyond the old size are zero. */
void *sysmem_resizeptrclear(void *ptr, t_ptr_size size);
t_ptr_size sysmem_ptrsize(void *ptr);
void sysmem_freeptr(void *ptr);
void sysmem_copyptr(const void *src, void *dst, t_ptr_size bytes);

#ifdef __cplusplus
}
#endif

#endif
