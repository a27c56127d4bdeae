/*
 * x86-64 memory kernels: one pass each, System V calling convention,
 *   %rdi = first element, %rsi = element count, %edx = value (string stores).
 * Every element is stored or loaded once, in increasing addresses, at the
 * width and with the instruction the test names. The loops are unrolled
 * sixteen elements deep so that the loop's own instructions do not limit
 * the narrow accesses; a tail loop takes the rest one by one.
 * The x87 stack is left empty and the MMX state cleared (emms) on return.
 */

    .text

/* ELEMENTS op, width: runs "op offset" for %rsi elements of width bytes
 * starting at %rdi. Clobbers %rcx, %rsi, %rdi. */
.macro ELEMENTS op, width
    mov     %rsi, %rcx
    shr     $4, %rcx
    jz      2f
1:
    .irp    i, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    \op     (\i * \width)
    .endr
    add     $(16 * \width), %rdi
    dec     %rcx
    jnz     1b
2:
    and     $15, %rsi
    jz      4f
3:
    \op     0
    add     $\width, %rdi
    dec     %rsi
    jnz     3b
4:
.endm

.macro FUNCTION name
    .globl  \name
    .hidden \name
    .type   \name, @function
    .p2align 5
\name:
    .cfi_startproc
.endm

.macro END name
    .cfi_endproc
    .size   \name, . - \name
.endm

.macro X87_STORE o
    fstl    \o(%rdi)
.endm
.macro X87_ADD o
    faddl   \o(%rdi)
.endm
.macro MMX_STORE o
    movq    %mm0, \o(%rdi)
.endm
.macro MMX_STREAM o
    movntq  %mm0, \o(%rdi)
.endm
.macro MMX_LOAD o
    movq    \o(%rdi), %mm0
.endm
.macro LOAD32 o
    movl    \o(%rdi), %eax
.endm
.macro LOAD16 o
    movzwl  \o(%rdi), %eax
.endm
.macro LOAD8 o
    movzbl  \o(%rdi), %eax
.endm

/* void ktb_x87_store64(void* p, size_t count): 8-byte stores of 0.0 */
FUNCTION ktb_x87_store64
    fldz
    ELEMENTS X87_STORE, 8
    fstp    %st(0)
    ret
END ktb_x87_store64

/* void ktb_mmx_store64(void* p, size_t count): 8-byte stores of zero */
FUNCTION ktb_mmx_store64
    pxor    %mm0, %mm0
    ELEMENTS MMX_STORE, 8
    emms
    ret
END ktb_mmx_store64

/* void ktb_mmx_stream64(void* p, size_t count): non-temporal 8-byte stores
 * of zero; the fence makes them visible before the pass counts as done. */
FUNCTION ktb_mmx_stream64
    pxor    %mm0, %mm0
    ELEMENTS MMX_STREAM, 8
    sfence
    emms
    ret
END ktb_mmx_stream64

/* void ktb_stos32(void* p, size_t count, uint32_t value) */
FUNCTION ktb_stos32
    mov     %edx, %eax
    mov     %rsi, %rcx
    rep stosl
    ret
END ktb_stos32

/* void ktb_stos16(void* p, size_t count, uint32_t value) */
FUNCTION ktb_stos16
    mov     %edx, %eax
    mov     %rsi, %rcx
    rep stosw
    ret
END ktb_stos16

/* void ktb_stos8(void* p, size_t count, uint32_t value) */
FUNCTION ktb_stos8
    mov     %edx, %eax
    mov     %rsi, %rcx
    rep stosb
    ret
END ktb_stos8

/* long double ktb_x87_sum64(const void* p, size_t count): 1.0 plus every
 * element added as a double, kept in the 80-bit register. */
FUNCTION ktb_x87_sum64
    fld1
    ELEMENTS X87_ADD, 8
    ret
END ktb_x87_sum64

/* void ktb_mmx_load64(const void* p, size_t count) */
FUNCTION ktb_mmx_load64
    ELEMENTS MMX_LOAD, 8
    emms
    ret
END ktb_mmx_load64

/* void ktb_load32(const void* p, size_t count) */
FUNCTION ktb_load32
    ELEMENTS LOAD32, 4
    ret
END ktb_load32

/* void ktb_load16(const void* p, size_t count) */
FUNCTION ktb_load16
    ELEMENTS LOAD16, 2
    ret
END ktb_load16

/* void ktb_load8(const void* p, size_t count) */
FUNCTION ktb_load8
    ELEMENTS LOAD8, 1
    ret
END ktb_load8

    .section .note.GNU-stack, "", @progbits
