! Writes one unformatted sequential file and one direct-access file (24-byte records) whose
! bytes the fortio tests compare with what fortio writes for the same records.
program binary_layout
  implicit none
  integer :: k
  open(20, file='gfortran_unformatted.bin', form='unformatted', access='sequential', status='replace')
  write(20) 1, 2.5d0, 'abc'
  write(20)
  write(20) (dble(k), k = 1, 3)
  close(20)
  open(21, file='gfortran_direct.bin', form='unformatted', access='direct', recl=24, status='replace')
  write(21, rec=3) 1.0d0, 2.0d0, 3.0d0
  write(21, rec=1) -1.0d0, -2.0d0, -3.0d0
  close(21)
end program
