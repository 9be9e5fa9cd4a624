// The first call of a library function linked lazily (cmake/LazyLibraries.cmake) lands here
// with the function's number pushed on the stack, above the caller's return address. The
// arguments are still in their registers: they are kept while the function is found, then the
// jump into it leaves the stack exactly as the caller left it.
	.section .note.GNU-stack,"",@progbits
	.text
	.p2align 4
	.globl quobix_lazy_enter
	.hidden quobix_lazy_enter
	.type quobix_lazy_enter, @function
quobix_lazy_enter:
	.cfi_startproc
	.cfi_adjust_cfa_offset 8
	// Integer arguments, the vector-register count of a variadic call (rax), the static chain.
	pushq %rdi
	.cfi_adjust_cfa_offset 8
	pushq %rsi
	.cfi_adjust_cfa_offset 8
	pushq %rdx
	.cfi_adjust_cfa_offset 8
	pushq %rcx
	.cfi_adjust_cfa_offset 8
	pushq %r8
	.cfi_adjust_cfa_offset 8
	pushq %r9
	.cfi_adjust_cfa_offset 8
	pushq %rax
	.cfi_adjust_cfa_offset 8
	pushq %r10
	.cfi_adjust_cfa_offset 8
	// Floating-point and vector arguments. The stack is 16-aligned here: the return address
	// and the number made it so, and eight pushes kept it.
	subq $128, %rsp
	.cfi_adjust_cfa_offset 128
	movdqa %xmm0, 0(%rsp)
	movdqa %xmm1, 16(%rsp)
	movdqa %xmm2, 32(%rsp)
	movdqa %xmm3, 48(%rsp)
	movdqa %xmm4, 64(%rsp)
	movdqa %xmm5, 80(%rsp)
	movdqa %xmm6, 96(%rsp)
	movdqa %xmm7, 112(%rsp)
	movq 192(%rsp), %rdi
	call quobix_lazy_resolve
	movq %rax, %r11
	movdqa 0(%rsp), %xmm0
	movdqa 16(%rsp), %xmm1
	movdqa 32(%rsp), %xmm2
	movdqa 48(%rsp), %xmm3
	movdqa 64(%rsp), %xmm4
	movdqa 80(%rsp), %xmm5
	movdqa 96(%rsp), %xmm6
	movdqa 112(%rsp), %xmm7
	addq $128, %rsp
	.cfi_adjust_cfa_offset -128
	popq %r10
	.cfi_adjust_cfa_offset -8
	popq %rax
	.cfi_adjust_cfa_offset -8
	popq %r9
	.cfi_adjust_cfa_offset -8
	popq %r8
	.cfi_adjust_cfa_offset -8
	popq %rcx
	.cfi_adjust_cfa_offset -8
	popq %rdx
	.cfi_adjust_cfa_offset -8
	popq %rsi
	.cfi_adjust_cfa_offset -8
	popq %rdi
	.cfi_adjust_cfa_offset -8
	// Drop the number; the caller's return address is on top again.
	addq $8, %rsp
	.cfi_adjust_cfa_offset -8
	jmp *%r11
	.cfi_endproc
	.size quobix_lazy_enter, .-quobix_lazy_enter
